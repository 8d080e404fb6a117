// Process-wide settings every Quazel executable makes before anything else runs.
#pragma once

#include <memory>

class QTranslator;

// Logging into a closed pipe must not end the program: SIGPIPE is ignored here,
// and child programs get the default back when they are started.
void IgnoreBrokenPipes();

// The page engine reports its graphics setup at every start on its logging
// category "qt.webenginecontext"; that report is for Qt's developers and is
// turned off here, the category's warnings stay on. QT_LOGGING_RULES still
// overrides this.
void QuietEngineContextLog();

// Qt's own texts (the file and folder choosers, standard buttons, edit menus)
// in Japanese, the language of the rest of the program: Qt's catalogue "qt_ja"
// from Qt's translations folder, installed on the running application. Null,
// and nothing installed, when the catalogue cannot be loaded. The translator
// leaves the application when it is destroyed.
std::unique_ptr<QTranslator> InstallQtTranslations();
