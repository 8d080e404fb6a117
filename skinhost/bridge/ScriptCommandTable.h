// The table of the commands a page may send through execCmd: each name with its
// keys (kind and default, in the order they are read) and the reading of a
// request's parameters by those rules. CMainView::RunScriptCommand looks every
// request up here before it carries the command out.
#pragma once

#include "skinhost/bridge/CmdRequest.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

// The commands, in table order.
enum class ScriptCommand {
    MakeThum, GetTimecode, GetFocusThum, GetSelectThums, GetInfo, GetInfos, Find, Exec, ExecBookmark,
    DeleteBookmark, ScrollTo, FocusThum, SelectThum, Sort, AddTag, RemoveTag, FlipTag, AddScore, ModifyField,
    AddPath, AddWhere, AddOrder, AddFilter, RemoveFilter, ClearFilter, UpdateInfo, ChangeSkin, ChangeExtension,
    SwitchDB, WriteProfile, GetProfile, GetDBName, GetAppDir, GetThumDir, GetSkinName, GetExtensionName,
    GetArgv, GetFindInfo, GetWatchList, GetFileList, ShowTextMenu, AppCmd, SwitchKey, Trace, GetBookmarks,
    GetRelation, Update, Copy, Move, ShowContextMenu, ScrollSetting, ThumSetting, WriteFile, ReadFile,
    DeleteFile, CheckFile, ExecFile, ImageBox, InfoBar, ExecScript, RegistCmd, UserCmd, Count
};

enum class ScriptKeyKind { Text, Integer, Flag };

struct ScriptKeyRow {
    std::string_view name;             // lower case, as the parser stores keys
    ScriptKeyKind kind;
    const char* defaultValue;          // read like a sent value; null: the key is required
};

struct ScriptCommandRow {
    std::string_view name;
    ScriptCommand command;
    std::span<const ScriptKeyRow> keys;
};

// Every row in table order.
std::span<const ScriptCommandRow> ScriptCommandTable();

// The row whose name equals `name` with ASCII letter case ignored; null for none
// (a blank before or after the name is part of it and matches nothing).
const ScriptCommandRow* FindScriptCommand(std::string_view name);

// The decimal reading of a value: leading white space, an optional sign, digits
// up to the first other character; 0 without digits. Values beyond the range of
// int give its nearest limit.
int ReadScriptInteger(std::string_view text);

// The values of one request's keys, read by the row's rules.
class ScriptArgs {
public:
    // False at the first required key (in table order) the request lacks.
    bool Read(const ScriptCommandRow& command, const CmdParams& params);

    const std::string& Text(std::string_view key) const;
    int Int(std::string_view key) const;
    bool Flag(std::string_view key) const { return Int(key) != 0; }

private:
    struct Value {
        std::string_view key;
        std::string text;
        int number = 0;
    };
    const Value& Find(std::string_view key) const;

    std::vector<Value> m_values;
};
