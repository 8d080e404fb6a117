/*
 * Forwards the default open straight to the document and returns its result.
 */
#include "library/document/IShellHost.h"

#include "library/document/QuazelDoc.h"

bool IShellHost::OpenDocumentFile(CQuazelDoc& doc, const std::string& path)
{
    return doc.OnOpenDocument(path);
}
