// Process-wide settings every Quazel executable makes before anything else runs.
#pragma once

// Logging into a closed pipe must not end the program: SIGPIPE is ignored here,
// and child programs get the default back when they are started.
void IgnoreBrokenPipes();

// The page engine reports its graphics setup at every start on its logging
// category "qt.webenginecontext"; that report is for Qt's developers and is
// turned off here, the category's warnings stay on. QT_LOGGING_RULES still
// overrides this.
void QuietEngineContextLog();
