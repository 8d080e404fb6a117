// The argument list of an outside player: the parameter text of a player setting
// split into words, with the start position, the comments and the file put in.
// Used by CQuazelDoc::PlayMovie; the words never pass through a shell.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

// Splits a command template into words as a POSIX shell would, without expanding
// anything: blanks and tabs separate words; '…' keeps everything literally; "…"
// keeps everything but a backslash before '"', '\', '$' or '`'; outside quotes a
// backslash keeps the next character. `quoted` (when given) tells, per word,
// whether any part of it was quoted. An unclosed quote runs to the end.
std::vector<std::string> SplitCommandWords(std::string_view text, std::vector<bool>* quoted = nullptr);

// The player's arguments (the program itself not included): the words of
// `param` with "<sec>", "<ms>", "<time>", "<cmt1>", "<cmt2>", "<cmt3>" and
// "<file>" replaced inside each word in one pass, so that a replacement is never
// scanned again. "<file>" becomes the path; without it the path is the last
// argument. An unquoted word that becomes empty is dropped.
std::vector<std::string> BuildPlayerArguments(std::string_view param, const std::string& path, int startSeconds,
                                              const std::array<std::string, 3>& comments);

// The executable file of a player setting: a program named without a folder is
// looked for in the program folder first, then along PATH (absolute entries
// only), as a player installed by the system is named in the settings. Empty
// when there is none that may be run.
std::string LocatePlayer(const std::string& program);
