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
// The movie commands of the "メディア(&M)" popup, run by the main view.
constexpr unsigned ID_RANDOM_THUMBNAILS = 32773;
constexpr unsigned ID_REMOVE_FROM_LIBRARY = 32774;
constexpr unsigned ID_SCORE_UP = 32775;
constexpr unsigned ID_SCORE_DOWN = 32776;
constexpr unsigned ID_EDIT_TAGS = 32778;
constexpr unsigned ID_OPEN_FOLDER = 32779;
constexpr unsigned ID_PLAY = 32780;
constexpr unsigned ID_PROPERTIES = 32782;
constexpr unsigned ID_DELETE_FILES = 32814;
constexpr unsigned ID_ADD_TAGS = 32827;
constexpr unsigned ID_MANUAL_THUMBNAIL = 32837;
constexpr unsigned ID_EVEN_THUMBNAILS = 32840;
constexpr unsigned ID_RENAME = 32847;
constexpr unsigned ID_COPY_FILES = 32902;
constexpr unsigned ID_MOVE_FILES = 32904;
constexpr unsigned ID_REMOVE_TAGS = 32922;
constexpr unsigned ID_THUMBNAIL_FROM_IMAGE = 32924;
constexpr unsigned ID_COPY_TAGS = 32947;
constexpr unsigned ID_PASTE_TAGS = 32948;
constexpr unsigned ID_PLAY_FROM_THUMBNAIL = 32964;
// The search: the main view rebuilds its result from the find and sort boxes.
constexpr unsigned ID_SEARCH = 32781;
constexpr unsigned ID_RECREATE_ALL_THUMBNAILS = 32808;
constexpr unsigned ID_REMOVE_MISSING_FILES = 32845;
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
// "検索(&E)" of the text menu and the tag buttons: a search for the text chosen.
constexpr unsigned ID_TAG_SEARCH = 32875;
// Prints the skin page the main view shows.
constexpr unsigned ID_FILE_PRINT = 57607;
// The recent libraries of the File menu, newest first.
constexpr unsigned ID_FILE_MRU_FIRST = 57616;
constexpr unsigned ID_FILE_MRU_LAST = 57645;
