#include "app/shell/AppDialogService.h"
#include "app/shell/GlobalObjects.h"

#include "tests/library/ScriptedDocDialogs.h"
#include "tests/support/TempProgramFolder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

CAppDialogService* CurrentAppDialogs()
{
    return dynamic_cast<CAppDialogService*>(&DialogService::Current());
}

TEST(GlobalObjectsTest, InstallTheAppDialogServiceForTheirLifetime)
{
    TempProgramFolder folder;
    // Made with nothing installed, and with a test's scripted service installed first.
    for (const bool scriptedFirst : {false, true}) {
        SCOPED_TRACE(scriptedFirst ? "scripted first" : "nothing installed");
        std::optional<ScriptedDocDialogs> outer;
        if (scriptedFirst)
            outer.emplace();
        DialogService* const before = &DialogService::Current();
        {
            CGlobalObjects globals(folder.path());
            CAppDialogService* const installed = CurrentAppDialogs();
            ASSERT_NE(installed, nullptr);

            // A scripted service installed over it answers, then hands back to it.
            {
                ScriptedDocDialogs scripted;
                scripted.watchEditAnswer = true;
                EXPECT_TRUE(DialogService::Current().RunWatchEdit());
                EXPECT_EQ(scripted.runs, std::vector<std::string>{"WatchEdit"});
            }
            EXPECT_EQ(CurrentAppDialogs(), installed);

            // Every dialog the library asks for has its widget; the watched-folders
            // dialog exists, so its command is offered.
            EXPECT_TRUE(installed->CanRunWatchEdit());
        }
        EXPECT_EQ(&DialogService::Current(), before);
    }
}

}  // namespace
