// AviSynth working scripts: a template of the program folder's "avs/" folder
// filled in for one video. CQuazelDoc::WriteAvsScript calls this with the open
// library's settings for the thumbnail job and the manual thumbnail dialog.
#pragma once

#include <string>

struct AvsScriptRequest {
    std::string appDir;           // the program folder, ending in "/"
    std::string libraryTitle;     // the management file's title, for "%db"
    std::string defaultTemplate;  // template used when the extension has none; may be empty
    std::string workName;         // file title of the working script
    std::string videoPath;
    int width = 0;
    int height = 0;
    int columns = 0;
    int rows = 0;
};

// Fills the template named after the video's extension (lower case), else the
// default template, line by line into "<appDir>avs/<workName>.avs" and sets
// `out` to that path. False when neither template exists, or, with an error in
// the run log, when the template cannot be read or the script not written.
bool WriteAvsScriptFile(const AvsScriptRequest& request, std::string& out);
