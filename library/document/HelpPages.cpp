/*
 * Finds a help page's address by turning the enum value into a settings key.
 */
#include "library/document/HelpPages.h"

#include "platform/IniProfile.h"

const char* HelpPageKey(HelpPage page)
{
    switch (page) {
    case HelpPage::Online: return "Online";
    case HelpPage::SkinManual: return "SkinManual";
    case HelpPage::CommandLine: return "CommandLine";
    case HelpPage::Trouble: return "Trouble";
    case HelpPage::Top: return "Top";
    }
    // Reached only by a value outside the enumerators, such as one made by a cast.
    return "Online";
}

std::string GetHelpPageUrl(const IniProfile& profile, HelpPage page)
{
    return profile.GetProfileString("Help", HelpPageKey(page), "");
}
