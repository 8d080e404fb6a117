/*
 * Turns a job's step count into thinned-out PostProgress calls.
 */
#include "library/jobs/ProgressSteps.h"

#include "library/jobs/WorkerMessages.h"

#include <algorithm>

ProgressSteps::ProgressSteps(int range) : m_range(range)
{
    PostProgress(range, 0);
}

ProgressSteps::~ProgressSteps()
{
    PostProgress(0, 0);
}

void ProgressSteps::Step()
{
    ++m_position;
    // Range 1005 gives a stride of 10: posts at 10 up to 1000, then 1005 by the equality.
    if (m_position == m_range || m_position - m_posted >= std::max(1, m_range / 100)) {
        m_posted = m_position;
        PostProgress(m_range, m_position);
    }
}
