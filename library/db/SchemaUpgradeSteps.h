// The steps that bring a management file from one schema version to the next.
// Each runs under the caller's database lock and inside its transaction, and
// raises CppSQLite3Exception on a database error; the caller writes the version row.
#pragma once

#include <string>

class CppSQLite3DB;
class IProgressWindow;

// What a step needs besides the connection.
struct UpgradeContext {
    CppSQLite3DB& db;
    // The thumbnail folder, for the steps that rename sheets (from 7 and from 8).
    std::string thumbFolder;
    // The progress window of those steps; may be null.
    IProgressWindow* progress = nullptr;
};

// Runs the step from `version` (1 to 9) to the next one, without its version row.
void RunUpgradeStep(int version, UpgradeContext& context);

// Whether the step from `version` renames sheets and so shows its progress.
bool StepRenamesSheets(int version);

// The text of the progress window of the steps that rename sheets.
inline constexpr const char* kSheetProgressTitle =
    "サムネイルを最新のバージョンで使えるように変換します。\nこの処理は数分ほど時間かかる場合があります。";
