// Process-wide settings every Quazel executable makes before anything else runs.
#pragma once

// Logging into a closed pipe must not end the program: SIGPIPE is ignored here,
// and child programs get the default back when they are started.
void IgnoreBrokenPipes();
