// A static text painted as an underlined blue link: the hand pointer shows while the
// pointer is over its text, and a left click on the text (never beside it) opens the
// address with the desktop's browser. Only http and https addresses are opened; the
// owner sets the address itself, never from a page. The about box and the file
// property sheet use it.
#pragma once

#include <QFont>
#include <QLabel>

#include <string>

class CHyperlinkStatic : public QLabel {
    Q_OBJECT
public:
    explicit CHyperlinkStatic(const std::string& caption = {}, QWidget* parent = nullptr);

    // What a click opens.
    void SetHyperlink(const std::string& address);
    const std::string& GetHyperlink() const { return m_address; }
    // The text painted from the next painting on; the measured size is forgotten.
    void SetCaption(const std::string& caption);
    const std::string& GetCaption() const { return m_caption; }

    // Whether the point lies on the painted text. The text is measured once it
    // has been painted; before that no point does.
    bool IsOverText(const QPoint& point);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void Measure();

    std::string m_caption;
    std::string m_address;
    QFont m_linkFont;
    int m_textWidth = 0;
    int m_textHeight = 0;
    bool m_fontMade = false;
    bool m_tracking = false;
    bool m_measured = false;
};
