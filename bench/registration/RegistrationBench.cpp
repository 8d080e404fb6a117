// Registers a folder of media files into a new management file through the real
// worker, the registration job and the companion programs of the program folder
// (QUAZEL_HOME), with automatic thumbnails off. Then replays one INSERT per
// registered row, each its own commit as during registration, so the share of
// the time the database writes take shows.
//
// Usage: QUAZEL_HOME=<program folder> bench_registration MEDIA_FOLDER
// Prints: files=<rows> seconds=<registration> insert_seconds=<replay>
#include "library/db/CppSQLite3Exception.h"
#include "library/document/QuazelApp.h"
#include "library/document/QuazelDoc.h"
#include "library/db/Schema.h"
#include "platform/DatabaseLock.h"

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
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

}  // namespace

int main(int argc, char** argv)
{
    const char* home = std::getenv("QUAZEL_HOME");
    if (argc != 2 || home == nullptr) {
        std::fprintf(stderr, "usage: QUAZEL_HOME=<program folder> bench_registration MEDIA_FOLDER\n");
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
        double insertSeconds = 0;
        try {
            DatabaseLockGuard lock(app.m_dbLock);
            CppSQLite3Query count = app.m_db.ExecQuery("SELECT MAX(movie_id) AS n FROM movie");
            rows = count.Eof() ? 0 : count.GetIntField("n");
        } catch (const CppSQLite3Exception& e) {
            std::fprintf(stderr, "%s\n", e.ErrorMessage().c_str());
            status = 1;
        }
        for (int id = 1; id <= rows && status == 0; ++id) {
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
        std::printf("files=%d seconds=%.6f insert_seconds=%.6f\n", rows, seconds, insertSeconds);
        app.CloseDatabase();
    }
    std::filesystem::remove_all(folderTemplate);
    return status;
}
