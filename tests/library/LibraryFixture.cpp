/*
 * Builds and takes down the application object and the document that library tests share, and
 * reads files back through outside programs. The document goes before the application it works
 * with, both on rebuilding and at the end. MakeLibrary needs the application object, which the
 * constructor makes.
 */
#include "tests/library/LibraryFixture.h"

#include "library/db/Schema.h"
#include "tests/support/ChildProcess.h"

#include <QCoreApplication>

LibraryFixture::LibraryFixture()
{
    MakeApp();
}

LibraryFixture::~LibraryFixture()
{
    m_doc.reset();
    m_app.reset();
    // Comes last, so that nothing posted during this test waits in Qt's queue for the next one.
    DeliverPosted();
}

void LibraryFixture::MakeApp(MountSources mounts)
{
    m_doc.reset();
    m_app.reset();
    m_app = std::make_unique<CQuazelApp>(AppDir(), std::move(mounts));
    m_app->SetShellHost(&m_host);
}

void LibraryFixture::MakeDoc(std::unique_ptr<CDirectoryChangeWatcher> watcher, std::shared_ptr<IDriveProbe> probe)
{
    m_doc.reset();
    m_doc = std::make_unique<CQuazelDoc>(std::move(watcher), std::move(probe));
}

std::string LibraryFixture::Sql(const std::string& db, const std::string& sql)
{
    const ChildResult result = RunChild({"/usr/bin/sqlite3", "-batch", "-cmd", kSqliteBusyTimeout, db}, {}, sql);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    return result.out;
}

void LibraryFixture::MakeLibrary(const std::string& path, const std::string& sql)
{
    // A failed ASSERT leaves only this function; the calling test runs on.
    ASSERT_TRUE(m_app->OpenDatabase(path));
    CreateSchema();
    // Closed first, so the sqlite3 program changes a file the application no longer holds open.
    m_app->CloseDatabase();
    if (!sql.empty())
        Sql(path, sql);
}

void LibraryFixture::DeliverPosted()
{
    QCoreApplication::sendPostedEvents();
}

bool SameBytes(const std::string& a, const std::string& b)
{
    return ReadFileForTest(a) == ReadFileForTest(b);
}

std::string HashByPython(const std::string& path)
{
    const ChildResult r = RunChild({"/usr/bin/python3", "-c",
                                    "import sys, zlib; d = open(sys.argv[1], 'rb').read(131072); "
                                    "print(format(zlib.crc32(d), '08x'), end='')",
                                    path});
    return r.exitCode == 0 ? r.out : std::string();
}
