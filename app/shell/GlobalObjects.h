// The program's global objects, made by main() in their fixed order before the
// start-up runs and freed in the reverse order after the exit: the application
// object, the player list, the run log's first sink, the key map and the dialog
// service.
#pragma once

#include <memory>
#include <string>

class CAppDialogService;
class CQuazelApp;
class DialogService;

class CGlobalObjects {
public:
    // `appDir` is the program folder ending in "/".
    explicit CGlobalObjects(const std::string& appDir);
    ~CGlobalObjects();
    CGlobalObjects(const CGlobalObjects&) = delete;
    CGlobalObjects& operator=(const CGlobalObjects&) = delete;

private:
    std::unique_ptr<CQuazelApp> m_app;
    std::unique_ptr<CAppDialogService> m_dialogs;
    DialogService* m_previousDialogs = nullptr;   // put back when the service goes
};
