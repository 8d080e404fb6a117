// The folder where the thumbnail job's programs leave their pictures: a folder
// of its own per process inside the program's temporary folder, so that two
// instances sharing a program folder never take each other's pictures. Made on
// first use, removed with everything in it when the owner goes.
#pragma once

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

private:
    std::mutex m_lock;
    std::string m_path;
};
