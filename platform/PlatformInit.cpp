/*
 * Three independent process settings: a signal disposition, a logging filter and a translator.
 */
#include "platform/PlatformInit.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QTranslator>

#include <csignal>

void IgnoreBrokenPipes()
{
    // A write to a closed pipe then fails with EPIPE.
    std::signal(SIGPIPE, SIG_IGN);
}

void QuietEngineContextLog()
{
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.debug=false\n"
                                                    "qt.webenginecontext.info=false"));
}

std::unique_ptr<QTranslator> InstallQtTranslations()
{
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral("qt_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        || !QCoreApplication::installTranslator(translator.get()))
        return nullptr;
    // The application keeps only a plain pointer, so the caller must hold the result while the
    // texts are needed.
    return translator;
}
