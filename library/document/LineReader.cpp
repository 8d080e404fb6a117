/*
 * Splits CSV text with a four-state machine that consumes one character per step. m_pos is the
 * only thing kept between calls, so each ReadRecord picks up right after the line break that ended
 * the previous record. A field is collected in a local string and moved into `fields` at a comma,
 * at a line break outside quotes, or at the end of the data.
 */
#include "library/document/LineReader.h"

namespace {

enum class State { FieldStart, Unquoted, Quoted, QuoteSeen };

}  // namespace

bool CLineReader::ReadRecord(std::vector<std::string>& fields)
{
    fields.clear();
    // Text that ends in a line break gives no extra empty record, because the position is already
    // at the end here.
    if (m_pos >= m_data.size())
        return false;

    State state = State::FieldStart;
    std::string field;
    while (m_pos < m_data.size()) {
        const char c = m_data[m_pos++];
        if (c == '\r' || c == '\n') {
            // CR LF is one line break.
            const bool crlf = c == '\r' && m_pos < m_data.size() && m_data[m_pos] == '\n';
            if (crlf)
                ++m_pos;
            if (state == State::Quoted) {
                field += crlf ? '\n' : c;
                continue;
            }
            fields.push_back(std::move(field));
            return true;
        }
        switch (state) {
        case State::FieldStart:
            if (c == ',') {
                fields.emplace_back();
            } else if (c == '"') {
                state = State::Quoted;
            } else {
                field += c;
                state = State::Unquoted;
            }
            break;
        case State::Unquoted:
            if (c == ',') {
                fields.push_back(std::move(field));
                field.clear();
                state = State::FieldStart;
            } else {
                field += c;
            }
            break;
        case State::Quoted:
            if (c == '"')
                state = State::QuoteSeen;
            else
                field += c;
            break;
        case State::QuoteSeen:
            if (c == ',') {
                fields.push_back(std::move(field));
                field.clear();
                state = State::FieldStart;
            } else {
                field += c;
                // A second quote is a literal one and the quoted part goes on: "a""b" gives a"b.
                // Other characters continue the field as plain text, so "ab"c gives abc.
                state = c == '"' ? State::Quoted : State::Unquoted;
            }
            break;
        }
    }
    // The data ended inside this record: it counts, with the field being read.
    fields.push_back(std::move(field));
    return true;
}
