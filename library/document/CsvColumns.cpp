/*
 * Finds a movie column by linear search over the header labels and escapes text for CSV fields.
 */
#include "library/document/CsvColumns.h"

std::string CsvColumnForLabel(std::string_view label)
{
    for (const CsvColumn& row : g_csvColumns) {
        if (label == row.label)
            return row.column;
    }
    return {};
}

std::string QuoteCsvValue(std::string_view value)
{
    std::string out;
    out.reserve(value.size() + 2);
    out += '"';
    // For example, a"b comes out as "a""b", and an empty value as "".
    for (const char c : value) {
        out += c;
        if (c == '"')
            out += '"';
    }
    out += '"';
    return out;
}
