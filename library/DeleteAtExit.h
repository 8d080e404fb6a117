// Removes the management file the user deleted, once the program has closed
// it: the shell calls this at exit, after the document and its database are gone.
#pragma once

class CQuazelApp;

// Carries out the application's delete-at-exit request (m_strDeleteFile with
// m_nDeleteMode 1, to the trash, or 2, at once) and clears it. Closes the
// database first. True when there was nothing to do or the file went.
bool DeleteLibraryAtExit(CQuazelApp& app);
