// The library-deletion dialog: what goes with the open management file (the
// thumbnail folder, the download folder) and whether past the trash. The caller
// sets the three choices, runs it and reads them after OK; the document deletes.
#pragma once

#include <QDialog>

class QCheckBox;

class CDlgDBDelete : public QDialog {
    Q_OBJECT
public:
    explicit CDlgDBDelete(QWidget* parent = nullptr);

    // In and, after OK, out: 1 ticked, 0 not.
    int m_nDeleteThumbs = 0;
    int m_nDeleteDownloads = 0;
    int m_nDeletePermanently = 0;

    QCheckBox* ThumbsBox() const { return m_pThumbs; }
    QCheckBox* DownloadsBox() const { return m_pDownloads; }
    QCheckBox* PermanentBox() const { return m_pPermanent; }

    int exec() override;
    void accept() override;

private:
    QCheckBox* m_pThumbs = nullptr;
    QCheckBox* m_pDownloads = nullptr;
    QCheckBox* m_pPermanent = nullptr;
};
