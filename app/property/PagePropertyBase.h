// The property sheet's first page, "基本情報": name, reading, path, size, length,
// date and the codec descriptions of the movie. Only the reading (kana) can be
// edited; its romaji is stored with it. The codec information can be read again
// from the file, which the document stores when the sheet is confirmed.
#pragma once

#include "app/property/PropertyPage.h"

#include <string>

class CHyperlinkStatic;
class QLabel;
class QLineEdit;

class CPagePropertyBase : public CPropertyPage {
    Q_OBJECT
public:
    explicit CPagePropertyBase(QWidget* parent = nullptr);

    bool OnOK() override;
    // Button 1050: the codec information of the file, read again.
    void OnReloadCodecInfo();
    bool IsReloadPending() const { return m_bReloadPending; }

protected:
    void OnInitDialog() override;

private:
    void ShowMembers();

    std::string m_strName;
    std::string m_strPath;
    std::string m_strFileDate;
    std::string m_strSize;
    std::string m_strLength;
    std::string m_strContainer;
    std::string m_strVideo;
    std::string m_strAudio;
    std::string m_strExtra;
    bool m_bReloadPending = false;
    CHyperlinkStatic* m_creditLink = nullptr;
    std::string m_strKana;
    std::string m_strRoma;

    QLineEdit* m_nameEdit = nullptr;
    QLineEdit* m_kanaEdit = nullptr;
    QLineEdit* m_romaEdit = nullptr;
    QLineEdit* m_pathEdit = nullptr;
    QLineEdit* m_sizeEdit = nullptr;
    QLineEdit* m_lengthEdit = nullptr;
    QLineEdit* m_dateEdit = nullptr;
    QLineEdit* m_containerEdit = nullptr;
    QLineEdit* m_videoEdit = nullptr;
    QLineEdit* m_audioEdit = nullptr;
    QLineEdit* m_extraEdit = nullptr;
    QLabel* m_creditLabel = nullptr;
};
