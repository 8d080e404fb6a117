// The folder where the thumbnail job's programs leave their pictures: a folder
// of its own per process inside the program's temporary folder, so that two
// instances sharing a program folder never take each other's pictures. Made on
// first use, locked while its owner lives, removed with everything in it when
// the owner goes; a program killed meanwhile leaves it to the next start.
#pragma once

#include "shared/UniqueFd.h"

#include <mutex>
#include <string>

class JobTempFolder {
public:
    JobTempFolder() = default;
    ~JobTempFolder();
    JobTempFolder(const JobTempFolder&) = delete;
    JobTempFolder& operator=(const JobTempFolder&) = delete;

    // The folder inside `parent` (made now when it is not there yet), without a
    // trailing "/"; empty when it cannot be made.
    std::string Get(const std::string& parent);

    // Removes the job folders inside `parent` whose owners have ended (killed
    // programs leave them), with what is in them; those of running programs stay.
    static void RemoveLeftFolders(const std::string& parent);

private:
    void Release();

    std::mutex m_lock;
    std::string m_path;
    UniqueFd m_ownerLock;  // the folder itself, locked while this object owns it
};
