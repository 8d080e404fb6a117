// The program's global objects, made by main() in their fixed order before the
// start-up runs and freed in the reverse order after the exit: the application
// object, the player list, the run log's first sink and the key map.
#pragma once

#include <memory>
#include <string>

class CQuazelApp;

class CGlobalObjects {
public:
    // `appDir` is the program folder ending in "/".
    explicit CGlobalObjects(const std::string& appDir);
    ~CGlobalObjects();
    CGlobalObjects(const CGlobalObjects&) = delete;
    CGlobalObjects& operator=(const CGlobalObjects&) = delete;

private:
    std::unique_ptr<CQuazelApp> m_app;
};
