// Command ids of the menus, bars and keys that more than one place sends or
// handles. The frame routes WM_COMMAND with these ids to the active view, the
// document and the application; the key map and the skins name them by number.
#pragma once

constexpr unsigned ID_PLAY_WITH_CHOSEN_PROGRAM = 104;
constexpr unsigned ID_FIND_BOX = 403;
constexpr unsigned ID_CLEAR_FIND = 407;
constexpr unsigned ID_HISTORY_BACK = 409;
constexpr unsigned ID_HISTORY_FORWARD = 410;

constexpr unsigned ID_PREV_ITEM = 32771;
constexpr unsigned ID_NEXT_ITEM = 32772;
// The search: the main view rebuilds its result from the find and sort boxes.
constexpr unsigned ID_SEARCH = 32781;
constexpr unsigned ID_RECREATE_ALL_THUMBNAILS = 32808;
constexpr unsigned ID_EDIT_WATCH_FOLDERS = 32812;
constexpr unsigned ID_CHECK_WATCH_FOLDERS = 32813;
constexpr unsigned ID_EXPORT_CSV = 32815;
constexpr unsigned ID_IMPORT_CSV = 32816;
constexpr unsigned ID_DELETE_MANAGEMENT_FILE = 32843;
constexpr unsigned ID_UPDATE_ROMAJI = 32906;
constexpr unsigned ID_FIND_DUPLICATES = 32911;
constexpr unsigned ID_SELECT_ALL = 32919;
constexpr unsigned ID_FIND_SKINS = 32915;
constexpr unsigned ID_FIND_EXTENSIONS = 32962;
constexpr unsigned ID_FIND_TAGLETS = 32917;
constexpr unsigned ID_INVERT_SELECTION = 32925;
// The position commands, first to last: top, 10%, ... 90%, end.
constexpr unsigned ID_POSITION_FIRST = 32926;
constexpr unsigned ID_POSITION_LAST = 32936;
