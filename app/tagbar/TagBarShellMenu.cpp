/*
 * Fills a folder's menu at the moment it opens. Each subfolder becomes a CTagBarShellGroup with
 * another menu of this class, which stays empty until it is opened itself. The tree is therefore
 * read one level at a time, and a link back to a parent folder causes no endless descent.
 */
#include "app/tagbar/TagBarShellMenu.h"

#include "app/frame/MainFrame.h"
#include "app/tagbar/TagBarShellCmd.h"
#include "app/tagbar/TagBarShellGroup.h"

#include <QCollator>
#include <QDir>
#include <QLocale>

#include <algorithm>

CTagBarShellMenu::CTagBarShellMenu(CMainFrame& frame, QWidget* parent) : QMenu(parent), m_frame(frame)
{
    setToolTipsVisible(true);
    if (QObject* filter = frame.TagClickFilter())
        installEventFilter(filter);
    connect(this, &QMenu::aboutToShow, this, &CTagBarShellMenu::Refill);
}

std::vector<std::string> CTagBarShellMenu::ListSubfolders(const std::string& folder)
{
    // Hidden folders are left out as the file manager leaves them out.
    const QDir dir(QString::fromStdString(folder));
    // Without QDir::Hidden in the filter, hidden entries are not returned.
    QStringList names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // The C locale compares code points and ignores the numeric mode; the
    // program's own language sorts numbers by their value there too.
    QLocale locale = QLocale::system();
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::Japanese, QLocale::Japan);
    QCollator collator(locale);
    collator.setNumericMode(true);
    std::sort(names.begin(), names.end(),
              [&collator](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    std::vector<std::string> result;
    for (const QString& name : names)
        result.push_back(name.toStdString());
    return result;
}

void CTagBarShellMenu::Refill()
{
    // Deletes the old commands and groups, which this menu owns. Each group's destructor then
    // discards its submenu, which is also a child of this menu and would otherwise pile up with
    // every opening.
    clear();
    if (!IsShellFolderPath(m_strFolder))
        return;
    addAction(new CTagBarShellCmd(m_frame, m_strFolder, 'F', this));
    addAction(new CTagBarShellCmd(m_frame, m_strFolder, 'O', this));
    const std::vector<std::string> names = ListSubfolders(m_strFolder);
    if (names.empty())
        return;
    addSeparator();
    // The check above has turned away an empty path, so back() has a character to read. The root
    // stays "/", giving "/usr" and not "//usr".
    const std::string base = m_strFolder.back() == '/' ? m_strFolder : m_strFolder + "/";
    for (const std::string& name : names) {
        auto* group = new CTagBarShellGroup(m_frame, std::string(), this);
        group->FillPopup(base + name);
        addAction(group);
    }
}
