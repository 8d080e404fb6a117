/*
 * Computes a whole percentage from two byte counts without capping it at 100.
 */
#include "library/jobs/AmDownlaodNotify.h"

int DownloadPercent(std::int64_t done, std::int64_t total)
{
    if (total <= 0 || done <= 0)
        return 0;
    // 250 of 200 gives 100 + 50 * 100 / 200 = 125.
    if (done >= total)
        return static_cast<int>(done / total * 100 + (done % total) * 100 / total);
    return static_cast<int>(done * 100 / total);
}
