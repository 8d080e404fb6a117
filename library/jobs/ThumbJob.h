// One request for a thumbnail sheet in the document's thumbnail queue: queued by
// the views, the registration and the thumbnail check, rendered by the worker and
// posted back to the view that asked.
#pragma once

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <string>

struct ThumbJob {
    // The view that asked. Not given: the active view when the sheet is done;
    // given but gone by then: the sheet is not posted.
    QPointer<QObject> m_pRequester;
    bool m_bRequesterGiven = false;
    std::string m_strSourcePath;     // the movie file as a path on disk
    std::string m_strElementId;      // page element of a script request
    std::string m_strPageKey;        // document title + skin when queued
    std::string m_strResultPath;     // the finished sheet
    std::string m_strFallbackImage;  // shown when no sheet could be made
    int m_width = 0;
    int m_height = 0;
    int m_columns = 0;
    int m_rows = 0;
    int m_movieId = 0;
    bool m_bRandom = false;
    bool m_bRecreate = false;        // made even when the sheet exists
    std::uint64_t m_serial = 0;      // given when queued: which item a job took
};
