// Reads the records of a CSV text one at a time, over bytes already in memory.
// A field may be quoted ("a ""b"", c"), holding commas, quotes and line breaks;
// CR LF counts as one line break everywhere, and inside a quoted field it becomes
// LF. A last record without a line break after it is still returned, and no
// field is ever shortened.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class CLineReader {
public:
    // The reader looks at `data` until it is done; the caller keeps it alive.
    explicit CLineReader(std::string_view data) : m_data(data) {}

    // The fields of the next record; false, `fields` empty, at the end of the data.
    // An empty line is a record of one empty field.
    bool ReadRecord(std::vector<std::string>& fields);

private:
    std::string_view m_data;
    std::size_t m_pos = 0;
};
