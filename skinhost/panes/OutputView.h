// The run-log pane (docking pane 103): every line of the run log as a coloured
// paragraph, newest at the bottom. It is the run log's receiver while it exists;
// lines that come before its page has loaded are shown, in order, once it has.
// The frame makes it with its pane factory.
#pragma once

#include "skinhost/panes/ResourcePageView.h"

#include <string>

class CQuazelOut;

class COutputView : public CResourcePageView {
    Q_OBJECT
public:
    // With a sink, the view makes itself its receiver now and leaves it when it goes.
    explicit COutputView(CQuazelOut* sink = nullptr, QWidget* parent = nullptr);
    ~COutputView() override;

    // Loads page 166.
    void OnInitialUpdate();
    // WM_QZ_LOG_LINE: one paragraph of HTML, added at the end and scrolled to.
    void OnLogLine(const std::string& paragraph);

protected:
    bool event(QEvent* event) override;

private:
    CQuazelOut* m_sink;
    // Whether m_sink was the log's own sink, which g_streamOut frees when it is replaced.
    bool m_sinkOfTheLog;
};
