// The built-in commands a key can be bound to: their numbers (as key-map files
// write them after "QZAPP"), the window command each sends, the default key and
// the name shown. The key map, the script command appCmd and the menus read it.
#pragma once

#include <array>
#include <string_view>

struct KEY_COMMAND {
    int id;                      // 101 to 907; 0 ends the table
    unsigned command;            // the WM_COMMAND id sent to the main frame
    std::string_view defaultKey; // key text notation; empty without a default
    std::string_view name;
};

// 63 rows in the order of the customisation grid, then the end row.
extern const std::array<KEY_COMMAND, 64> g_keyCommandTable;

// The command of the row with that number; 0 when there is none.
unsigned GetCommandForKeyId(int id);
// The number of the first row with that command; 0 when there is none.
int GetKeyIdForCommand(unsigned command);
// The row with that number; null when there is none.
const KEY_COMMAND* FindKeyCommandRow(int id);
