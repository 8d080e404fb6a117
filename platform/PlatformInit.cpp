#include "platform/PlatformInit.h"

#include <QLoggingCategory>

#include <csignal>

void IgnoreBrokenPipes()
{
    std::signal(SIGPIPE, SIG_IGN);
}

void QuietEngineContextLog()
{
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.debug=false\n"
                                                    "qt.webenginecontext.info=false"));
}
