// The process-wide settings of every executable: the page engine's context
// report is off, its warnings and every other category's messages are not.
#include "platform/PlatformInit.h"

#include <QLoggingCategory>

#include <gtest/gtest.h>

namespace {

TEST(PlatformInit, TheEngineContextReportIsOffAndWarningsStayOn)
{
    QuietEngineContextLog();
    const QLoggingCategory context("qt.webenginecontext");
    EXPECT_FALSE(context.isDebugEnabled());
    EXPECT_FALSE(context.isInfoEnabled());
    EXPECT_TRUE(context.isWarningEnabled());
    EXPECT_TRUE(context.isCriticalEnabled());
    const QLoggingCategory other("qt.webengine.other");
    EXPECT_TRUE(other.isInfoEnabled());
    EXPECT_TRUE(other.isWarningEnabled());
    const QLoggingCategory own("quazel.test");
    EXPECT_TRUE(own.isDebugEnabled());
    QLoggingCategory::setFilterRules({});
}

}  // namespace
