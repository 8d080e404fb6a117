/*
 * Describes each script command as a row of data and reads requests by it. A caller finds the row
 * by name, lets ScriptArgs::Read check and convert the request's parameters against the row's
 * keys, and then fetches the values by key. Reading must succeed before values are fetched,
 * because a failed read leaves none behind. Rows and key lists have static storage, so pointers
 * and views into them stay valid while the program runs.
 */
#include "skinhost/bridge/ScriptCommandTable.h"

#include <array>
#include <climits>
#include <cstdint>
#include <stdexcept>

namespace {

using K = ScriptKeyRow;
constexpr ScriptKeyKind T = ScriptKeyKind::Text;
constexpr ScriptKeyKind I = ScriptKeyKind::Integer;
constexpr ScriptKeyKind F = ScriptKeyKind::Flag;

// In these lists a null default makes the key required, so every key of this command must be sent.
constexpr K kMakeThum[] = {{"elem", T, nullptr}, {"mv", I, nullptr},     {"w", I, nullptr},
                           {"h", I, nullptr},    {"c", I, nullptr},      {"r", I, nullptr},
                           {"random", F, nullptr}, {"exist", F, nullptr}};
// Only the image is required here; a request without coordinates reads -1 for both.
constexpr K kGetTimecode[] = {{"img", T, nullptr}, {"x", I, "-1"}, {"y", I, "-1"}};
// Several commands share this list, among them getInfo and appCmd, so a key added here becomes a
// key of all of them.
constexpr K kId[] = {{"id", I, nullptr}};
constexpr K kPage[] = {{"where", T, nullptr}, {"order", T, nullptr}, {"from", I, nullptr},
                       {"count", I, nullptr}, {"override", F, nullptr}};
// Differs from kPage only in the kind of "override". Both kinds are converted to a number in the
// same way, and the kind tells how the value is meant to be fetched.
constexpr K kBookmarkPage[] = {{"where", T, nullptr}, {"order", T, nullptr}, {"from", I, nullptr},
                               {"count", I, nullptr}, {"override", I, nullptr}};
constexpr K kKey[] = {{"key", T, nullptr}};
constexpr K kExec[] = {{"mv", I, nullptr}, {"player", I, nullptr}, {"start", I, nullptr}};
constexpr K kIdPlayer[] = {{"id", I, nullptr}, {"player", I, nullptr}};
constexpr K kMv[] = {{"mv", I, nullptr}};
constexpr K kSelect[] = {{"mv", I, nullptr}, {"sel", F, nullptr}};
constexpr K kPri[] = {{"pri", T, nullptr}};
constexpr K kTag[] = {{"mv", I, nullptr}, {"tag", T, nullptr}};
constexpr K kScore[] = {{"mv", I, nullptr}, {"add", I, nullptr}};
constexpr K kField[] = {{"mv", I, nullptr}, {"field", T, nullptr}, {"value", T, nullptr}};
constexpr K kAddPath[] = {{"path", T, nullptr}, {"sub", F, nullptr}};
constexpr K kPath[] = {{"path", T, nullptr}};
constexpr K kWhere[] = {{"where", T, nullptr}};
constexpr K kOrder[] = {{"order", T, nullptr}, {"override", F, nullptr}};
constexpr K kFilter[] = {{"filter", T, nullptr}};
constexpr K kName[] = {{"name", T, nullptr}};
constexpr K kSwitchDB[] = {{"name", T, nullptr}, {"new", F, nullptr}};
constexpr K kKeyValue[] = {{"key", T, nullptr}, {"value", T, nullptr}};
constexpr K kKeyDef[] = {{"key", T, nullptr}, {"def", T, nullptr}};
constexpr K kDirFilter[] = {{"dir", T, nullptr}, {"filter", T, nullptr}};
constexpr K kText[] = {{"text", T, nullptr}};
constexpr K kTrace[] = {{"text", T, nullptr}, {"type", I, nullptr}};
constexpr K kRelation[] = {{"text", T, nullptr}, {"order", T, nullptr}, {"limit", I, nullptr}};
constexpr K kUpdate[] = {{"from", I, nullptr}, {"count", I, nullptr}, {"param", T, nullptr}};
constexpr K kCopyMove[] = {{"mv", I, nullptr}, {"dir", T, nullptr}, {"msg", F, nullptr}};
constexpr K kScrollSetting[] = {{"type", I, nullptr}, {"id", T, nullptr}};
constexpr K kThumSetting[] = {{"w", I, nullptr}, {"h", I, nullptr}, {"c", I, nullptr}, {"r", I, nullptr}};
constexpr K kWriteFile[] = {{"name", T, nullptr}, {"line", T, nullptr}, {"truncate", F, nullptr}};
constexpr K kExecFile[] = {{"name", T, nullptr}, {"player", I, nullptr}};
constexpr K kSrc[] = {{"src", T, nullptr}};
constexpr K kInfoBar[] = {{"text", T, nullptr}, {"hide", I, nullptr}};
constexpr K kScript[] = {{"script", T, nullptr}};
constexpr K kRegistCmd[] = {{"title", T, nullptr}, {"prompt", T, nullptr}};
// An empty default is not a null one: the prompt may be left out and then reads as empty text.
constexpr K kUserCmd[] = {{"prompt", T, ""}};

using C = ScriptCommand;
// With no keys to check, Read succeeds whatever parameters are sent.
const std::span<const K> kNone;

// The size comes from the enum's Count, so a new command needs both an enumerator and a row.
// Surplus rows do not compile, but a forgotten one would leave an empty row at the end. Lookups go
// by name and return the first match, so names must differ by more than letter case.
const std::array<ScriptCommandRow, static_cast<std::size_t>(C::Count)> kTable = {{
    {"makeThum", C::MakeThum, kMakeThum},
    {"getTimecode", C::GetTimecode, kGetTimecode},
    {"getFocusThum", C::GetFocusThum, kNone},
    {"getSelectThums", C::GetSelectThums, kNone},
    {"getInfo", C::GetInfo, kId},
    {"getInfos", C::GetInfos, kPage},
    {"find", C::Find, kKey},
    {"exec", C::Exec, kExec},
    {"execBookmark", C::ExecBookmark, kIdPlayer},
    {"deleteBookmark", C::DeleteBookmark, kId},
    {"scrollTo", C::ScrollTo, kMv},
    {"focusThum", C::FocusThum, kMv},
    {"selectThum", C::SelectThum, kSelect},
    {"sort", C::Sort, kPri},
    {"addTag", C::AddTag, kTag},
    {"removeTag", C::RemoveTag, kTag},
    {"flipTag", C::FlipTag, kTag},
    {"addScore", C::AddScore, kScore},
    {"modifyField", C::ModifyField, kField},
    {"addPath", C::AddPath, kAddPath},
    {"addWhere", C::AddWhere, kWhere},
    {"addOrder", C::AddOrder, kOrder},
    {"addFilter", C::AddFilter, kFilter},
    {"removeFilter", C::RemoveFilter, kFilter},
    {"clearFilter", C::ClearFilter, kNone},
    {"updateInfo", C::UpdateInfo, kMv},
    {"changeSkin", C::ChangeSkin, kName},
    {"changeExtension", C::ChangeExtension, kName},
    {"switchDB", C::SwitchDB, kSwitchDB},
    {"writeProfile", C::WriteProfile, kKeyValue},
    {"getProfile", C::GetProfile, kKeyDef},
    {"getDBName", C::GetDBName, kNone},
    {"getAppDir", C::GetAppDir, kNone},
    {"getThumDir", C::GetThumDir, kNone},
    {"getSkinName", C::GetSkinName, kNone},
    {"getExtensionName", C::GetExtensionName, kNone},
    {"getArgv", C::GetArgv, kId},
    {"getFindInfo", C::GetFindInfo, kNone},
    {"getWatchList", C::GetWatchList, kNone},
    {"getFileList", C::GetFileList, kDirFilter},
    {"showTextMenu", C::ShowTextMenu, kText},
    {"appCmd", C::AppCmd, kId},
    {"switchKey", C::SwitchKey, kName},
    {"trace", C::Trace, kTrace},
    {"getBookmarks", C::GetBookmarks, kBookmarkPage},
    {"getRelation", C::GetRelation, kRelation},
    {"update", C::Update, kUpdate},
    {"copy", C::Copy, kCopyMove},
    {"move", C::Move, kCopyMove},
    {"showContextMenu", C::ShowContextMenu, kMv},
    {"scrollSetting", C::ScrollSetting, kScrollSetting},
    {"thumSetting", C::ThumSetting, kThumSetting},
    {"writeFile", C::WriteFile, kWriteFile},
    {"readFile", C::ReadFile, kName},
    {"deleteFile", C::DeleteFile, kName},
    {"checkFile", C::CheckFile, kPath},
    {"execFile", C::ExecFile, kExecFile},
    {"imageBox", C::ImageBox, kSrc},
    {"infoBar", C::InfoBar, kInfoBar},
    {"execScript", C::ExecScript, kScript},
    {"registCmd", C::RegistCmd, kRegistCmd},
    {"userCmd", C::UserCmd, kUserCmd},
}};

// Independent of the C locale, and bytes of multibyte UTF-8 characters pass through unchanged.
char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    }
    return true;
}

}  // namespace

std::span<const ScriptCommandRow> ScriptCommandTable()
{
    return kTable;
}

const ScriptCommandRow* FindScriptCommand(std::string_view name)
{
    for (const ScriptCommandRow& command : kTable) {
        if (EqualsIgnoringAsciiCase(command.name, name))
            return &command;
    }
    return nullptr;
}

// Works like atoi but has a defined result when the number is too large. "12px" gives 12, "- 5"
// gives 0 because the sign must touch the digits.
int ReadScriptInteger(std::string_view text)
{
    std::size_t i = 0;
    // The white space of the C library's conversion.
    while (i < text.size()
           && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\v' || text[i] == '\f'
               || text[i] == '\r'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Accumulated past the limit only as far as needed to know it was passed.
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // The bound is 2147483648, one above INT_MAX, so that the digits of INT_MIN are still read
        // exactly. The largest value reached is 21474836489, far inside 64 bits. For "99999999999"
        // the value stops growing at 9999999999 and the remaining digit is skipped.
        if (value <= std::int64_t{INT_MAX} + 1)
            value = value * 10 + (text[i] - '0');
    }
    // The sign is applied before the limits are checked, so "-2147483648" comes out as INT_MIN
    // itself.
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

// Walks the row's keys rather than the request's, so parameters the row does not name are ignored.
// Earlier values are dropped first, which lets one object serve several requests.
bool ScriptArgs::Read(const ScriptCommandRow& command, const CmdParams& params)
{
    m_values.clear();
    for (const ScriptKeyRow& key : command.keys) {
        const auto found = params.find(std::string(key.name));
        // A key sent with an empty value counts as present and does not take its default:
        // "getTimecode?img=a&x=" reads x as 0 and y as -1.
        if (found == params.end() && key.defaultValue == nullptr) {
            // Values read before the missing key are discarded, so a failed read cannot be
            // mistaken for a partial one.
            m_values.clear();
            return false;
        }
        Value value;
        // This is a view of the row's name, not a copy, so the row must outlive these arguments.
        value.key = key.name;
        value.text = found != params.end() ? found->second : std::string(key.defaultValue);
        // Flags are numbers too: "1" is set, while "true" has no digits, reads as 0 and is not
        // set. For text keys the number stays 0.
        if (key.kind != ScriptKeyKind::Text)
            value.number = ReadScriptInteger(value.text);
        m_values.push_back(std::move(value));
    }
    return true;
}

// The key must be spelled exactly as in the row, in lower case. The returned reference holds until
// the next Read.
const ScriptArgs::Value& ScriptArgs::Find(std::string_view key) const
{
    for (const Value& value : m_values) {
        if (value.key == key)
            return value;
    }
    // Only a handler asking for a key its row does not have gets here.
    throw std::logic_error("script command key not in its row: " + std::string(key));
}

const std::string& ScriptArgs::Text(std::string_view key) const
{
    return Find(key).text;
}

int ScriptArgs::Int(std::string_view key) const
{
    return Find(key).number;
}
