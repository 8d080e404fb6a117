// The frame's progress bar stepped through a long job.
#pragma once

// Posts the range at the start, at most a hundred steps (and the last one), and
// an empty bar when it goes, so a large library does not flood the frame's queue.
class ProgressSteps {
public:
    explicit ProgressSteps(int range);
    ~ProgressSteps();
    ProgressSteps(const ProgressSteps&) = delete;
    ProgressSteps& operator=(const ProgressSteps&) = delete;

    void Step();

private:
    int m_range;
    int m_position = 0;
    int m_posted = 0;
};
