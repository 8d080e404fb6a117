#include "library/document/HelpPages.h"

#include "platform/IniProfile.h"

std::string GetHelpPageUrl(const IniProfile& profile, HelpPage page)
{
    const char* key = "Online";
    switch (page) {
    case HelpPage::Online: key = "Online"; break;
    case HelpPage::SkinManual: key = "SkinManual"; break;
    case HelpPage::CommandLine: key = "CommandLine"; break;
    case HelpPage::Trouble: key = "Trouble"; break;
    case HelpPage::Top: key = "Top"; break;
    }
    return profile.GetProfileString("Help", key, "");
}
