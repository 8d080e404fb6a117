// The download pane (docking pane 114): the queued downloads with a picture, a
// linked title and a progress bar each, the hint while the queue is empty, and
// the place to drop links of video pages. The frame makes it with its pane
// factory, rebuilds it when the queue changes and moves its bars.
#pragma once

#include "skinhost/panes/ResourcePageView.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

class CQuazelDoc;
class QMimeData;

class CDownloadView : public CResourcePageView {
    Q_OBJECT
public:
    // The document whose queue the pane shows (the frame's active one), and where
    // a dropped text goes (the frame's download lookup).
    using DocumentSource = std::function<CQuazelDoc*()>;
    using DropHandler = std::function<void(const std::string& text)>;

    CDownloadView(DocumentSource document, DropHandler drop, QWidget* parent = nullptr);

    // Loads page 206.
    void OnInitialUpdate();
    // Rebuilds the list from the document's download queue; the hint shows while
    // it is empty.
    void UpdateList();
    // Moves the bar of the download with this item key (the job's serial) to the
    // percent, kept within 0 to 100; a key the list does not show changes nothing.
    void SetProgress(int percent, std::uint32_t itemKey);
    // The hint's links to the lookup services' sites, by host name; empty ones
    // are left out.
    void SetLookupAddresses(const std::string& formService, const std::string& jsonService);

    // The text a drop of this data hands on: a web address of a URI list (a list
    // of local files only is refused), the address of a browser's link, or plain
    // text. None when it offers nothing to look up.
    static std::optional<std::string> DroppedText(const QMimeData& data);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Takes the drag and drop events of the view and its focus proxy.
    bool OnDragEvent(QEvent* event);

    DocumentSource m_document;
    DropHandler m_drop;
    std::map<std::uint32_t, std::string> m_keyUrls;   // the rows drawn: item key -> download URL
};
