/*
 * Moves one library's settings between the dialog's value struct, the `system` table and the open
 * document. Reading combines table rows with members of the document. Writing has a fixed order:
 * all rows are committed first and the document is updated after that, so a failed write leaves
 * the document as it was. The table is accessed under the database lock, which is released before
 * the document's members are touched.
 */
#include "app/settings/LibrarySettings.h"

#include "library/db/CppSQLite3Exception.h"
#include "library/db/SqlTransaction.h"
#include "library/document/QuazelApp.h"
#include "library/document/QuazelDoc.h"
#include "library/jobs/RegistrableExtensions.h"
#include "shared/StreamOut.h"
#include "shared/TextConvert.h"

#include <mutex>
#include <optional>

namespace {

// The value of one row (attribute names are the program's own constants); nothing
// when the row is missing.
std::optional<CppSQLite3Query> SelectRow(CppSQLite3DB& db, const char* attr)
{
    CppSQLite3Query query = db.ExecQuery(std::string("SELECT value FROM system WHERE attr='") + attr + "'");
    // Eof() right after the query means there is no row. Otherwise the query is returned standing
    // on its first row, ready for the caller to read `value`.
    if (query.Eof())
        return std::nullopt;
    return query;
}

// Leaves `value` untouched when the row is missing, so the struct's initial value survives.
void ReadText(CppSQLite3DB& db, const char* attr, std::string& value)
{
    if (std::optional<CppSQLite3Query> row = SelectRow(db, attr))
        value = row->GetStringField("value");
}

std::string TextRow(const char* attr, const std::string& value)
{
    // The escaping keeps a quote in a path from ending the SQL literal early. OR REPLACE drops the
    // old row only where the new one collides with a unique key of the table; without such a key,
    // rows would pile up.
    return std::string("INSERT OR REPLACE INTO system VALUES('") + attr + "', '" + EscapeSqlQuotes(value) + "');";
}

std::string NumberRow(const char* attr, int value)
{
    // The number is written as a quoted literal too: keepHistory with 30 ends in
    // VALUES('keepHistory', '30').
    return std::string("INSERT OR REPLACE INTO system VALUES('") + attr + "', '" + std::to_string(value) + "');";
}

}  // namespace

LibrarySettingValues ReadLibrarySettings(CQuazelApp& app, const CQuazelDoc& doc)
{
    LibrarySettingValues v;
    {
        DatabaseLockGuard lock(app.m_dbLock);
        CppSQLite3DB& db = app.m_db;
        try {
            ReadText(db, "thum", v.thumbFolder);
            ReadText(db, "bookmark", v.bookmarkFolder);
            ReadText(db, "download", v.downloadFolder);
            ReadText(db, "playerPrg", v.playerProgram);
            ReadText(db, "playerParam", v.playerParam);
            // Not read with ReadText(), because the struct starts mediaType empty and a missing
            // row has to give the default type instead.
            if (std::optional<CppSQLite3Query> row = SelectRow(db, "mediaType"))
                v.mediaType = row->GetStringField("value");
            else
                v.mediaType = std::string(kDefaultMediaType);
            ReadText(db, "extAdd", v.extAdd);
            ReadText(db, "extDel", v.extDel);
            if (std::optional<CppSQLite3Query> row = SelectRow(db, "keepHistory"))
                v.keepHistory = row->GetIntField("value", 0);
        } catch (const CppSQLite3Exception& e) {
            g_streamOut.Error("%s", e.ErrorMessage().c_str());
        }
    }
    v.randomThumbnails = doc.m_bRandomThum;
    // The document stores the positive sense and the dialog the negative one: m_bAutoThum true
    // gives noAutoThumbnails false. WriteLibrarySettings() inverts it back.
    v.noAutoThumbnails = !doc.m_bAutoThum;
    v.thumbQuality = doc.m_thumbQuality;
    v.useAvs = doc.m_bUseAvs;
    v.checkExist = doc.m_bCheckExist;
    v.incrementalSearch = doc.m_bIncrementalSearch;
    v.defaultAvs = doc.m_strDefaultAvs;
    return v;
}

bool WriteLibrarySettings(CQuazelApp& app, CQuazelDoc& doc, const LibrarySettingValues& v, std::string& error)
{
    {
        DatabaseLockGuard lock(app.m_dbLock);
        CppSQLite3DB& db = app.m_db;
        try {
            // Lives inside the try block, so an exception from a statement skips Commit() and
            // destroys the transaction before the handler runs.
            SqlTransaction transaction(db);
            db.ExecDML(TextRow("thum", v.thumbFolder));
            db.ExecDML(TextRow("bookmark", v.bookmarkFolder));
            db.ExecDML(TextRow("download", v.downloadFolder));
            db.ExecDML(TextRow("playerPrg", v.playerProgram));
            db.ExecDML(TextRow("playerParam", v.playerParam));
            db.ExecDML(NumberRow("keepHistory", v.keepHistory));
            db.ExecDML(NumberRow("randomThum", v.randomThumbnails ? 1 : 0));
            db.ExecDML(NumberRow("useAvs", v.useAvs ? 1 : 0));
            db.ExecDML(NumberRow("thumQuality", v.thumbQuality));
            db.ExecDML(NumberRow("checkExist", v.checkExist ? 1 : 0));
            db.ExecDML(NumberRow("incrementalSearch", v.incrementalSearch ? 1 : 0));
            db.ExecDML(TextRow("defaultAvs", v.defaultAvs));
            db.ExecDML(NumberRow("autoThum", v.noAutoThumbnails ? 0 : 1));
            db.ExecDML(TextRow("mediaType", v.mediaType));
            db.ExecDML(TextRow("extAdd", v.extAdd));
            db.ExecDML(TextRow("extDel", v.extDel));
            transaction.Commit();
        } catch (const CppSQLite3Exception& e) {
            error = e.ErrorMessage();
            g_streamOut.Error("%s", error.c_str());
            return false;
        }
    }

    // The worker reads the thumbnail settings on its thread: they change under the
    // queue lock, as the library's settings are loaded.
    {
        std::lock_guard lock(doc.m_queueLock);
        doc.m_bRandomThum = v.randomThumbnails;
        doc.m_bAutoThum = !v.noAutoThumbnails;
        doc.m_thumbQuality = v.thumbQuality;
        doc.m_bUseAvs = v.useAvs;
        doc.m_strDefaultAvs = v.defaultAvs;
    }
    doc.m_bCheckExist = v.checkExist;
    doc.m_bIncrementalSearch = v.incrementalSearch;
    doc.m_strPlayerProgram = v.playerProgram;
    doc.m_strPlayerParam = v.playerParam;
    // The media type and the added and removed extensions have no member assigned above; this
    // call, made after the commit, brings them to the document.
    doc.LoadExtensionFilter();
    // The program wrote the player and folder rows itself.
    doc.RememberLibraryRows();
    return true;
}
