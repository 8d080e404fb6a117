// Registers a folder of media files into a new management file through the real
// worker, the registration job and the companion programs of the program folder
// (QUAZEL_HOME), with automatic thumbnails off. With --rows N the library holds
// N movies of other files before (written straight into the file, with names
// and hashes of their own). Then replays one INSERT per registered row, each
// its own commit as during registration, so the share of the time the database
// writes take shows.
//
// Fails (exit status 1, no rate) when a registered file has no media fields:
// the companion programs did not run or found nothing, and a rate would say
// nothing about registration.
//
// Usage: QUAZEL_HOME=<program folder> bench_registration MEDIA_FOLDER [--rows N]
// Prints: files=<rows> seconds=<registration> insert_seconds=<replay>
#include "library/db/CppSQLite3Exception.h"
#include "library/db/CppSQLite3Statement.h"
#include "library/document/QuazelApp.h"
#include "library/document/QuazelDoc.h"
#include "library/db/Schema.h"
#include "platform/DatabaseLock.h"

#include <QCoreApplication>

#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

bool WorkerDone(CQuazelDoc& doc)
{
    std::lock_guard lock(doc.m_queueLock);
    return doc.m_registerQueue.empty() && doc.m_bWorkerIdle;
}

// `count` movies of files that are not in the media folder, in one transaction.
void AddOtherMovies(CQuazelApp& app, int count)
{
    DatabaseLockGuard lock(app.m_dbLock);
    app.m_db.ExecDML("BEGIN");
    CppSQLite3Statement insert = app.m_db.CompileStatement(
        "INSERT INTO movie (movie_name, movie_path, hash, container, video, audio, movie_length, movie_size, "
        "kana, roma, last_date, file_date, regist_date) VALUES (?, ?, ?, 'MPEG-4', 'MPEG-4 Visual 1280x720', "
        "'AAC 44100Hz 2ch', 600, 40000, 'かな', 'kana', '2024-01-01 00:00:00', '2024-01-01 00:00:00', "
        "'2024-01-01 00:00:00')");
    std::mt19937_64 random(20240601);
    for (int i = 0; i < count; ++i) {
        const std::string name = "other movie " + std::to_string(i);
        char hash[40];
        std::snprintf(hash, sizeof hash, "%016llx%016llx", static_cast<unsigned long long>(random()),
                      static_cast<unsigned long long>(random()));
        insert.Bind(1, name);
        insert.Bind(2, "/data/other/" + std::to_string(i % 500) + "/" + name + ".mp4");
        insert.Bind(3, std::string(hash));
        insert.ExecDML();
    }
    app.m_db.ExecDML("COMMIT");
}

}  // namespace

int main(int argc, char** argv)
{
    // The picture reader loads the image plug-ins on the worker; with an
    // application object they are found and unloaded in order at the end.
    QCoreApplication qt(argc, argv);
    const char* home = std::getenv("QUAZEL_HOME");
    int otherRows = 0;
    if (argc == 4 && std::strcmp(argv[2], "--rows") == 0)
        otherRows = std::atoi(argv[3]);
    if ((argc != 2 && argc != 4) || (argc == 4 && otherRows <= 0) || home == nullptr) {
        std::fprintf(stderr, "usage: QUAZEL_HOME=<program folder> bench_registration MEDIA_FOLDER [--rows N]\n");
        return 2;
    }
    char folderTemplate[] = "/tmp/qzbench-register-XXXXXX";
    if (::mkdtemp(folderTemplate) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string library = std::string(folderTemplate) + "/bench.qz";
    int status = 0;
    {
        CQuazelApp app(std::string(home) + "/");
        if (!app.OpenDatabase(library))
            return 1;
        CreateSchema();
        app.m_db.ExecDML("INSERT INTO system VALUES('extAdd', 'mp3,m4a,jpg')");
        try {
            if (otherRows > 0)
                AddOtherMovies(app, otherRows);
        } catch (const CppSQLite3Exception& e) {
            std::fprintf(stderr, "%s\n", e.ErrorMessage().c_str());
            return 1;
        }

        CQuazelDoc doc;
        doc.LoadExtensionFilter();
        {
            std::lock_guard lock(doc.m_queueLock);
            doc.m_bAutoThum = false;
            doc.m_bCheckConflict = false;
        }
        doc.SetWorkerIdleSleep(std::chrono::milliseconds(5));
        doc.QueueRegistration(std::filesystem::absolute(argv[1]).string(), true);

        const Clock::time_point start = Clock::now();
        doc.StartWorker();
        while (!WorkerDone(doc))
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const double seconds = Seconds(Clock::now() - start);
        doc.StopWorker();

        int rows = 0;
        int withoutFields = 0;
        int firstId = otherRows + 1;
        int lastId = otherRows;
        double insertSeconds = 0;
        try {
            DatabaseLockGuard lock(app.m_dbLock);
            CppSQLite3Query count = app.m_db.ExecQuery(
                "SELECT COUNT(*) AS n, MAX(movie_id) AS last, "
                "SUM(container = '' AND video = '' AND audio = '') AS bare FROM movie WHERE movie_id > "
                + std::to_string(otherRows));
            rows = count.GetIntField("n");
            lastId = count.GetIntField("last", otherRows);
            withoutFields = count.GetIntField("bare");
        } catch (const CppSQLite3Exception& e) {
            std::fprintf(stderr, "%s\n", e.ErrorMessage().c_str());
            status = 1;
        }
        if (rows == 0 || withoutFields > 0) {
            std::fprintf(stderr, "%d of %d registered files have no media fields: are vidsonde, tagpeek and "
                                 "the probe library in %s?\n",
                         rows == 0 ? 0 : withoutFields, rows, home);
            status = 1;
        }
        for (int id = firstId; id <= lastId && status == 0; ++id) {
            const Clock::time_point insertStart = Clock::now();
            DatabaseLockGuard lock(app.m_dbLock);
            try {
                app.m_db.ExecDML(
                    "INSERT INTO movie(movie_name, movie_path, kana, roma, hash, title, artist, album, container, "
                    "video, audio, extra, movie_length, movie_size, camera, create_time, last_date, file_date, "
                    "regist_date, score) SELECT movie_name, movie_path || '.replay', kana, roma, hash, title, artist, "
                    "album, container, video, audio, extra, movie_length, movie_size, camera, create_time, "
                    "CURRENT_TIMESTAMP, file_date, CURRENT_TIMESTAMP, 0 FROM movie WHERE movie_id = " +
                    std::to_string(id));
            } catch (const CppSQLite3Exception& e) {
                std::fprintf(stderr, "%s\n", e.ErrorMessage().c_str());
                status = 1;
            }
            insertSeconds += Seconds(Clock::now() - insertStart);
        }
        if (status == 0)
            std::printf("files=%d seconds=%.6f insert_seconds=%.6f\n", rows, seconds, insertSeconds);
        app.CloseDatabase();
    }
    std::filesystem::remove_all(folderTemplate);
    return status;
}
