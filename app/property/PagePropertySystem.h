// The property sheet's page "システム情報": the content hash of the movie's file,
// which can be computed again; the document stores it when the sheet is
// confirmed, and renames the thumbnail sheets that carry it.
#pragma once

#include "app/property/PropertyPage.h"

#include <string>

class CHyperlinkStatic;
class QLabel;
class QLineEdit;

class CPagePropertySystem : public CPropertyPage {
    Q_OBJECT
public:
    explicit CPagePropertySystem(QWidget* parent = nullptr);

    bool OnOK() override;
    // Button 1050: the hash of the file now; empty when it cannot be read.
    void OnRecalcHash();
    bool IsHashRecomputed() const { return m_bHashRecomputed; }

protected:
    void OnInitDialog() override;

private:
    std::string m_strHash;
    std::string m_strPath;
    bool m_bHashRecomputed = false;
    CHyperlinkStatic* m_creditLink = nullptr;

    QLineEdit* m_hashEdit = nullptr;
    QLabel* m_creditLabel = nullptr;
};
