/*
 * Copies the [Option] section between the settings file and an OptionValues struct, through the
 * profile functions of CQuazelApp. The key names in the two functions must agree, since a key
 * written under one name and read under another would quietly fall back to its default. The
 * `associated` field passes through neither function.
 */
#include "app/settings/OptionValues.h"

#include "library/document/QuazelApp.h"

namespace {

constexpr const char* kOptionSection = "Option";

}  // namespace

OptionValues ReadOptionValues(const CQuazelApp& app)
{
    OptionValues v;
    // Flags are held as integers: 0 is false and any other number, such as 2, is true. The
    // defaults passed in are the struct's own initial values, so they are stated in one place.
    auto flag = [&](const char* key, bool defaultValue) {
        return app.GetProfileInt(kOptionSection, key, defaultValue ? 1 : 0) != 0;
    };
    v.autoOpen = flag("AutoOpen", v.autoOpen);
    v.autoStyle = flag("AutoStyle", v.autoStyle);
    v.autoTray = flag("AutoTray", v.autoTray);
    v.minTray = flag("MinTray", v.minTray);
    v.useGesture = flag("UseGesture", v.useGesture);
    v.checkConflict = flag("CheckConflict", v.checkConflict);
    v.autoScore = flag("AutoScore", v.autoScore);
    v.timeout = app.GetPositiveProfileInt(kOptionSection, "Timeout", v.timeout);
    // Read without the lower limit used for the time-out and preload, so a stored 0 stays 0.
    v.mru = app.GetProfileInt(kOptionSection, "MRU", v.mru);
    v.preLoad = app.GetPositiveProfileInt(kOptionSection, "PreLoad", v.preLoad);
    v.ignoreDrive = app.GetProfileString(kOptionSection, "IgnoreDrive", v.ignoreDrive);
    v.forceDrive = app.GetProfileString(kOptionSection, "ForceDrive", v.forceDrive);
    v.programs[0] = app.GetProfileString(kOptionSection, "Program0", "");
    v.params[0] = app.GetProfileString(kOptionSection, "Param0", "");
    for (int n = 1; n <= 5; ++n) {
        const std::string number = std::to_string(n);
        v.titles[n] = app.GetProfileString(kOptionSection, "Title" + number, "");
        v.programs[n] = app.GetProfileString(kOptionSection, "Program" + number, "");
        v.params[n] = app.GetProfileString(kOptionSection, "Param" + number, "");
    }
    return v;
}

bool WriteOptionValues(CQuazelApp& app, const OptionValues& v)
{
    bool ok = true;
    // The write stands before `&& ok` so that it runs even after a failure; with the operands
    // swapped, the first failure would skip the keys that follow.
    auto number = [&](const char* key, int value) { ok = app.WriteProfileInt(kOptionSection, key, value) && ok; };
    auto text = [&](const std::string& key, const std::string& value) {
        ok = app.WriteProfileString(kOptionSection, key, value) && ok;
    };
    number("AutoOpen", v.autoOpen ? 1 : 0);
    number("AutoStyle", v.autoStyle ? 1 : 0);
    number("MRU", v.mru);
    number("Timeout", v.timeout);
    number("MinTray", v.minTray ? 1 : 0);
    number("AutoTray", v.autoTray ? 1 : 0);
    number("UseGesture", v.useGesture ? 1 : 0);
    number("CheckConflict", v.checkConflict ? 1 : 0);
    number("AutoScore", v.autoScore ? 1 : 0);
    number("PreLoad", v.preLoad);
    text("IgnoreDrive", v.ignoreDrive);
    text("ForceDrive", v.forceDrive);
    text("Program0", v.programs[0]);
    text("Param0", v.params[0]);
    for (int n = 1; n <= 5; ++n) {
        const std::string digit = std::to_string(n);
        text("Title" + digit, v.titles[n]);
        text("Program" + digit, v.programs[n]);
        text("Param" + digit, v.params[n]);
    }
    return ok;
}
