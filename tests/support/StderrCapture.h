// Sends this process's standard error into a file for as long as the object
// lives, so that a test can read what the code under test printed there.
#pragma once

#include "tests/support/TempDir.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

class StderrCapture {
public:
    StderrCapture()
    {
        std::fflush(stderr);
        m_saved = ::dup(2);
        const int file = ::open(m_dir.file("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(file, 2);
        ::close(file);
    }
    ~StderrCapture() { Restore(); }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // What was printed so far; standard error is the process's own again after it.
    std::string Text()
    {
        Restore();
        return ReadFileForTest(m_dir.file("stderr"));
    }

private:
    void Restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, 2);
        ::close(m_saved);
        m_saved = -1;
    }

    TempDir m_dir;
    int m_saved = -1;
};
