#include "library/jobs/LeftoverCheck.h"

#include "library/document/QuazelApp.h"
#include "library/document/QuazelDoc.h"
#include "library/jobs/JobTempFolder.h"
#include "library/jobs/StagingRecord.h"

#include <mutex>
#include <string>

bool RemoveLeftovers(CQuazelDoc& doc)
{
    if (doc.IsWorkerHeld())
        return false;
    {
        std::lock_guard lock(doc.m_queueLock);
        if (!doc.m_bRemoveLeftovers)
            return false;
        doc.m_bRemoveLeftovers = false;
    }
    const std::string tempFolder = theApp().GetTempFolder();
    RemoveLeftStagingFiles(tempFolder);
    JobTempFolder::RemoveLeftFolders(tempFolder);
    return true;
}
