// One page of the file property sheet: it reads its columns of the movie the
// first time it is shown and writes them when the sheet is confirmed. Edits mark
// the page as modified, which enables the sheet's Apply button.
#pragma once

#include <QWidget>

#include <functional>
#include <string>
#include <utility>
#include <vector>

class CppSQLite3Query;

class CSheetProperty;

class CPropertyPage : public QWidget {
    Q_OBJECT
public:
    // `title` is the page's tab.
    explicit CPropertyPage(const std::string& title, QWidget* parent = nullptr);

    // Set by the sheet when the page is added.
    void SetSheet(CSheetProperty* sheet) { m_pSheet = sheet; }
    // Reads the page the first time; later calls do nothing.
    void EnsureInitialized();
    bool IsInitialized() const { return m_bInitialized; }

    // Writes the page; false, with the user told, when it could not, and the
    // sheet then stays open.
    virtual bool OnOK() = 0;

    bool IsModified() const { return m_bModified; }
    void SetModified(bool modified);

    // The size the pages were drawn at, 318 x 290 dialog units, grown to what
    // the page's own layout needs: the sheet opens with room for it.
    QSize sizeHint() const override;
    // 318 x 290 dialog units in pixels on this widget's screen.
    static QSize DrawnSize(const QWidget& widget);

signals:
    void modifiedChanged();

protected:
    virtual void OnInitDialog() = 0;

    CSheetProperty* GetSheet() const { return m_pSheet; }
    int GetMovieId() const;
    // Runs a query under the database lock and hands its first row to `read`;
    // false when there is no row or the query failed (written to the run log).
    static bool QueryRow(const std::string& sql, const std::function<void(const CppSQLite3Query&)>& read);
    // Asks the document for the media information of the movie again (the
    // companion programs run while the sheet waits) and returns the children of
    // its fields block in order. A failure, or a block without fields, shows
    // "コーデック情報の取得に失敗しました" and gives false.
    bool GatherMediaInfo(std::vector<std::pair<std::string, std::string>>& fields) const;
    // Runs one UPDATE under the database lock. A database error is shown with the
    // wrapper's message once the lock is released; false then.
    static bool ExecUpdate(const std::string& sql);
    // The change notification of an editable box: the page is modified.
    void OnEditChange() { SetModified(true); }

private:
    CSheetProperty* m_pSheet = nullptr;
    bool m_bInitialized = false;
    bool m_bModified = false;
};
