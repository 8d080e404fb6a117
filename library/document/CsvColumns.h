// The CSV file of the library's text fields: the thirteen optional movie columns
// with their labels (shared by the column dialog, the export and the import), the
// lookup from a header label to its column, and the quoting of every field.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

struct CsvColumn {
    const char* column;      // the column of table movie
    const char* label;       // the header label, with full-width digits
    const char* profileKey;  // the column dialog's key in [CSVExportDialog]
    int controlId;           // the column dialog's check box
};

inline constexpr std::size_t kCsvColumnCount = 13;

// In this order the dialog lists them, the export writes them and their keys are
// stored. Column names of CSV statements come only from here.
inline constexpr std::array<CsvColumn, kCsvColumnCount> g_csvColumns = {{
    {"kana", "ふりがな", "ExportKana", 1016},
    {"comment1", "コメント１", "ExportComment1", 1004},
    {"comment2", "コメント２", "ExportComment2", 1005},
    {"comment3", "コメント３", "ExportComment3", 1006},
    {"title", "タイトル", "ExportTitle", 1007},
    {"artist", "アーティスト", "ExportArtist", 1008},
    {"album", "アルバム", "ExportAlbum", 1009},
    {"grouping", "グループ", "ExportGroup", 1010},
    {"writer", "作成者", "ExportWriter", 1011},
    {"genre", "ジャンル", "ExportGenre", 1012},
    {"track", "トラック", "ExportTrack", 1013},
    {"camera", "カメラ", "ExportCamera", 1014},
    {"create_time", "作成時間", "ExportCreateTime", 1015},
}};

// The column of the first row whose label equals `label` byte for byte; "" when
// no row has it.
std::string CsvColumnForLabel(std::string_view label);

// One CSV field: the value between double quotes, each double quote in it doubled.
// Every field the export writes goes through here.
std::string QuoteCsvValue(std::string_view value);
