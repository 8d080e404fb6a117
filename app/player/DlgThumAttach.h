// The thumbnail attach dialog: a borderless window laid over a thumbnail cell
// that shows the cell's picture, takes a new one from a dropped picture file or
// the clipboard, and lets the user set the scene time the cell stands for. The
// caller stores the picture and the time in the sheet after OK.
#pragma once

#include "shared/QzImage.h"

#include <QDialog>
#include <QRect>

#include <string>
#include <vector>

class CXpButton;
class QLabel;
class QTimeEdit;

class CDlgThumAttach : public QDialog {
    Q_OBJECT
public:
    explicit CDlgThumAttach(QWidget* parent = nullptr);
    ~CDlgThumAttach() override;

    // In: the clicked cell on the screen, its picture (null when it has none; not
    // owned) and its scene time in seconds. Out after OK: the picture and the
    // time; the time stays the caller's own unless the picker was edited, so
    // that a cell of 24 hours or more keeps its time.
    QRect m_cellRect;
    const QzImage* m_pCellImage = nullptr;
    int m_seconds = 0;
    QzImage m_image;

    // Lays the window out over the cell and runs it modally; QDialog::Accepted
    // after OK.
    int exec() override;

    // The dropped names, in order: names of display width 255 or more are
    // reported and passed over, folders are skipped, the first other name is
    // taken and, when it loads as a picture, fitted into the cell.
    void OnDropFiles(const std::vector<std::string>& names);
    // The picture on the clipboard, fitted into the cell; nothing without one.
    void OnPasteImage();
    // OK: without any change a hint is shown and the dialog stays open.
    void accept() override;

    bool IsChanged() const { return m_bChanged; }
    QTimeEdit* TimePicker() const { return m_timePicker; }
    QLabel* Picture() const { return m_picture; }
    int PictureLeft() const { return m_pictureLeft; }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void OnInitDialog();
    // Fits the picture into the cell and shows it; a picture that cannot be
    // fitted changes nothing.
    void FitAndShow(QzImage picture);
    void ShowImage();

    bool m_bChanged = false;
    bool m_bTimeEdited = false;
    int m_pictureLeft = 0;
    QLabel* m_picture = nullptr;
    QTimeEdit* m_timePicker = nullptr;
    CXpButton* m_okButton = nullptr;
    CXpButton* m_cancelButton = nullptr;
    CXpButton* m_pasteButton = nullptr;
};
