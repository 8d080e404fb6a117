// The property sheet's page "メディア情報": the nine tag columns of the movie
// (title, artist, album, grouping, writer, genre, track, camera, create time).
// Music files keep all nine locked, pictures their camera and create time; the
// tags can be read from the file again.
#pragma once

#include "app/property/PropertyPage.h"

#include <array>
#include <string>

class QLineEdit;

class CPagePropertyMedia : public CPropertyPage {
    Q_OBJECT
public:
    explicit CPagePropertyMedia(QWidget* parent = nullptr);

    bool OnOK() override;
    // Button 1050: the tags of the file, read again.
    void OnReloadMediaInfo();
    bool IsReloadPending() const { return m_bReloadPending; }

protected:
    void OnInitDialog() override;

private:
    void ShowMembers();
    void ReadControls();

    // title, artist, album, grouping, writer, genre, track, camera, create time
    std::array<std::string, 9> m_tags;
    bool m_bReloadPending = false;
    std::array<QLineEdit*, 9> m_edits{};
};
