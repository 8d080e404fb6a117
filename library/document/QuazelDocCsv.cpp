// The CSV export and import of the library's text fields (document menu commands
// 32815 and 32816): one row per movie with its id, file name and folder, the
// columns chosen in the column dialog, and its tags.
#include "library/document/QuazelDoc.h"

#include "library/db/CppSQLite3Exception.h"
#include "library/db/CppSQLite3Query.h"
#include "library/db/SqlTransaction.h"
#include "library/document/CsvColumns.h"
#include "library/document/DialogService.h"
#include "library/document/LineReader.h"
#include "library/document/QuazelApp.h"
#include "library/jobs/ProgressSteps.h"
#include "library/jobs/WorkerMessages.h"
#include "platform/DatabaseLock.h"
#include "platform/FileChooser.h"
#include "platform/PromptService.h"
#include "shared/FileUtil.h"
#include "shared/FileWrite.h"
#include "shared/PathParts.h"
#include "shared/StreamOut.h"
#include "shared/TextConvert.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

const std::vector<FileFilter>& CsvFilters()
{
    static const std::vector<FileFilter> filters = {{"CSV ファイル", "*.csv"}, {"すべてのファイル", "*"}};
    return filters;
}

// Shown both for a file holding a NUL byte and for a header that cannot be read or has an unknown
// column label, so it covers every format failure of the import.
constexpr const char* kFormatError =
    "CSVファイルがインポートできるフォーマットに従っていないため、\nインポートできませんでした。";

// The tags of a movie's tag text: one per line, empty lines skipped.
std::vector<std::string_view> SplitTags(std::string_view text)
{
    // The views point into the caller's text, which must outlive the returned vector. With
    // "\r\nA\r\nB\r\n" the result is A and B: CR and LF each end a line, so a CRLF pair gives an
    // empty piece that is skipped.
    std::vector<std::string_view> tags;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        // A last tag without a line break runs to the end of the text; start then moves past the
        // size and the loop stops.
        if (end == std::string_view::npos)
            end = text.size();
        if (end > start)
            tags.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return tags;
}

// The leading decimal digits of a field as a movie id; 0 without digits or when
// the number does not fit.
int ParseMovieId(std::string_view field)
{
    // "12abc" gives 12, while "", "abc" and "99999999999" give 0. A minus sign is accepted, so
    // "-5" gives -5; the import updates only for ids above 0.
    int id = 0;
    const auto result = std::from_chars(field.data(), field.data() + field.size(), id);
    return result.ec == std::errc() ? id : 0;
}

enum class ImportResult { Done, FormatError, DatabaseError };

}  // namespace

// Builds the SELECT list and the CSV header in one pass over the chosen columns, so both keep the
// same order. Cancelling either dialog ends the export before the database is touched.
void CQuazelDoc::OnExportCsv()
{
    CsvExportChoice choice;
    if (!DialogService::Current().RunCsvExport(choice))
        return;
    std::string path = PathParts::FromPath(m_strLibraryPath).folder + "/" + m_strLibraryName;
    if (!FileChooser::Current().ChooseSaveFile(CsvFilters(), "csv", path))
        return;

    std::string sql = "SELECT movie_id, movie_path, tag";
    std::string text = "\"ID\",\"ファイル名\",\"フォルダ\"";
    for (std::size_t i = 0; i < kCsvColumnCount; ++i) {
        if (choice.columns[i]) {
            sql += std::string(",") + g_csvColumns[i].column;
            text += "," + QuoteCsvValue(g_csvColumns[i].label);
        }
    }
    // Tags have no header label: their number differs from row to row, so they can only come after
    // the last labelled column.
    sql += " FROM movie ORDER BY kana";
    text += "\r\n";

    // The text is gathered under the lock and written after it is released.
    std::optional<std::string> databaseError;
    {
        CQuazelApp& app = theApp();
        DatabaseLockGuard lock(app.m_dbLock);
        try {
            CppSQLite3Query query = app.m_db.ExecQuery(sql);
            for (; !query.Eof(); query.NextRow()) {
                const PathParts parts = PathParts::FromPath(query.GetStringField("movie_path"));
                text += QuoteCsvValue(std::to_string(query.GetIntField("movie_id")));
                text += "," + QuoteCsvValue(parts.GetFileName());
                text += "," + QuoteCsvValue(parts.folder);
                for (std::size_t i = 0; i < kCsvColumnCount; ++i) {
                    if (choice.columns[i])
                        text += "," + QuoteCsvValue(query.GetStringField(g_csvColumns[i].column));
                }
                // Kept in a named string because SplitTags returns views into it; they are still
                // in use while the loop runs.
                const std::string tagText = query.GetStringField("tag");
                for (const std::string_view tag : SplitTags(tagText))
                    text += "," + QuoteCsvValue(tag);
                text += "\r\n";
            }
        } catch (const CppSQLite3Exception& e) {
            g_streamOut.Error("%s", e.ErrorMessage().c_str());
            databaseError = e.ErrorMessage();
        }
    }
    // Rows gathered before the failure are dropped, so no partial file is written.
    if (databaseError) {
        ShowErrorMessage("%s", databaseError->c_str());
        return;
    }
    if (!WriteFileAtomically(path, text)) {
        ShowErrorMessage("%s", "作成失敗");
        return;
    }
    PromptService::Current().Ask("選択したすべての情報をファイルに書き出しました", "", PromptIcon::Information,
                                 PromptButtons::Ok);
}

// Matches rows to movies by id alone; the file name and folder fields are read but never written
// back. The header decides which columns are updated, and fields beyond it are taken as tags.
void CQuazelDoc::OnImportCsv()
{
    std::string path = PathParts::FromPath(m_strLibraryPath).folder + "/" + m_strLibraryName + ".csv";
    if (!FileChooser::Current().ChooseOpenFile(CsvFilters(), path))
        return;
    const std::optional<std::string> bytes = ReadWholeFile(path);
    if (!bytes) {
        ShowErrorMessage("%s", "読み込み失敗");
        return;
    }
    // No text file holds a NUL byte: this is no CSV file.
    if (bytes->find('\0') != std::string::npos) {
        ShowErrorMessage("%s", kFormatError);
        return;
    }
    const std::string text = DecodeLegacyText(*bytes);

    PostStatusText("importing : 情報をCSVからインポートしています...", 0);
    ImportResult result = ImportResult::Done;
    std::string databaseError;
    {
        CQuazelApp& app = theApp();
        DatabaseLockGuard lock(app.m_dbLock);
        try {
            int count = 0;
            {
                // The inner block ends this query before the transaction starts.
                CppSQLite3Query query = app.m_db.ExecQuery("SELECT COUNT(*) AS size FROM movie");
                count = query.GetIntField("size");
            }
            ProgressSteps progress(count);
            // All rows or none: a failing row leaves the library as it was.
            SqlTransaction transaction(app.m_db);
            CLineReader reader(text);
            std::vector<std::string> fields;
            std::vector<std::string> columns;  // of header fields 4, 5, ...
            if (!reader.ReadRecord(fields)) {
                result = ImportResult::FormatError;
            } else {
                // The first three header fields, id, file name and folder, are skipped without
                // checking their labels. One unknown label after them rejects the whole file
                // before any row is updated.
                for (std::size_t i = 3; i < fields.size(); ++i) {
                    std::string column = CsvColumnForLabel(fields[i]);
                    if (column.empty()) {
                        result = ImportResult::FormatError;
                        break;
                    }
                    columns.push_back(std::move(column));
                }
            }
            // With a header of 5 fields, columns holds 2 names and headerFields is 5: fields 3 and
            // 4 of a row go to columns[0] and columns[1], and fields 5 onward are tags.
            const std::size_t headerFields = columns.size() + 3;
            // The result is tested first, so after a bad header no further record is read.
            while (result == ImportResult::Done && reader.ReadRecord(fields)) {
                const int movieId = ParseMovieId(fields[0]);
                std::string assignments;
                std::string tags;
                // A row shorter than the header assigns only the fields it has; the remaining
                // columns keep their stored values.
                for (std::size_t n = 3; n < fields.size(); ++n) {
                    if (n < headerFields) {
                        // Each piece starts with a comma because it is appended after the tag
                        // assignment in the UPDATE. Quotes in the value are escaped since it is
                        // placed inside an SQL literal.
                        assignments += "," + columns[n - 3] + "='" + EscapeSqlQuotes(fields[n]) + "'";
                    } else {
                        const std::string_view tag = TrimChars(fields[n]);
                        if (!tag.empty()) {
                            tags += tag;
                            tags += "\r\n";
                        }
                    }
                }
                // Tags are stored with a line break before and after each one: fields A, empty, B
                // become "\r\nA\r\nB\r\n". A row without tags gives an empty string, which clears
                // the movie's existing tags.
                std::string tagText(TrimChars(tags, "\r\n"));
                if (!tagText.empty())
                    tagText = "\r\n" + tagText + "\r\n";
                if (movieId > 0) {
                    app.m_db.ExecDML("UPDATE movie SET tag='" + EscapeSqlQuotes(tagText) + "'" + assignments +
                                     " WHERE movie_id=" + std::to_string(movieId));
                }
                progress.Step();
            }
            // After a format error the transaction goes out of scope uncommitted.
            if (result == ImportResult::Done)
                transaction.Commit();
        } catch (const CppSQLite3Exception& e) {
            g_streamOut.Error("%s", e.ErrorMessage().c_str());
            result = ImportResult::DatabaseError;
            databaseError = e.ErrorMessage();
        }
    }
    // Reached on success and on both kinds of failure, so the importing message is cleared before
    // a dialog opens. The database lock has been released by then, so it isn't held while the user
    // reads the message.
    PostStatusText("", 0);

    switch (result) {
    case ImportResult::FormatError:
        ShowErrorMessage("%s", kFormatError);
        break;
    case ImportResult::DatabaseError:
        ShowErrorMessage("%s", databaseError.c_str());
        break;
    case ImportResult::Done:
        PromptService::Current().Ask("すべての情報をインポートしました", "", PromptIcon::Information,
                                     PromptButtons::Ok);
        break;
    }
}
