// The request text a page sends through window.external.execCmd: a command name,
// a question mark and key=value pieces joined by ampersands. CHtmlCmdView parses
// every request with ParseCmdRequest before its command handler runs.
#pragma once

#include <map>
#include <string>
#include <string_view>

// Keys are stored lower-cased; a key that occurs twice keeps its first value.
using CmdParams = std::map<std::string, std::string>;

struct CmdRequest {
    std::string name;   // the text before the first '?', unchanged; empty without one
    CmdParams params;
};

// Splits a request into its name and its parameters. Never fails: a malformed
// request only yields a name or keys that match no command.
CmdRequest ParseCmdRequest(std::string_view text);

// Decodes the few escapes a value may hold ("%23" '#', "%26" '&', "%3D" '=',
// "%20" blank, "%5B" '[', "%5D" ']', "%7B" '{', "%7D" '}', "%D7" '×'), each
// replacement once over the whole text, in that order; nothing else, so "%25"
// and '+' stay as they are.
std::string UnescapeCmdValue(std::string_view value);
