#include "skinhost/html/LocalFrameBlocker.h"

#include "shared/StreamOut.h"

void CLocalFrameBlocker::interceptRequest(QWebEngineUrlRequestInfo& info)
{
    // An object or embed element showing a page is a frame as well.
    const auto type = info.resourceType();
    if ((type != QWebEngineUrlRequestInfo::ResourceTypeSubFrame && type != QWebEngineUrlRequestInfo::ResourceTypeObject)
        || info.requestUrl().scheme() != QLatin1String("file"))
        return;
    info.block(true);
    g_streamOut.Warning("フレームにはローカルのページを表示しません: %s",
                        info.requestUrl().toString(QUrl::RemoveQuery).toStdString().c_str());
}
