/*
 * Builds the list of bridge folders, tests page addresses against such a list and makes the page
 * keys. The list's order matters: its first two entries come from the resolved program folder, and
 * the address test compares the resolved file path with those alone. Nothing is cached, so each
 * call asks the system afresh.
 */
#include "skinhost/bridge/BridgeAccess.h"

#include "shared/ProgramFolder.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <cstdio>

std::vector<std::string> BridgeRoots()
{
    std::string folder;
    if (!GetProgramFolder(true, folder))
        return {};
    const QString canonical = QFileInfo(QString::fromStdString(folder)).canonicalFilePath();
    std::vector<std::string> roots;
    std::string base = canonical.isEmpty() ? folder : canonical.toStdString();
    if (base.empty() || base.back() != '/')
        base += '/';
    roots.push_back(base + "skin/");
    roots.push_back(base + "taglet/");
    if (base != folder) {
        roots.push_back(folder + "skin/");
        roots.push_back(folder + "taglet/");
    }
    return roots;
}

bool IsBridgePageUrl(const QUrl& url, const std::vector<std::string>& roots)
{
    if (!url.isLocalFile() || (!url.host().isEmpty() && url.host() != "localhost"))
        return false;
    // Resolving gives an empty path for a file that does not exist, which is refused.
    const QString canonical = QFileInfo(url.toLocalFile()).canonicalFilePath();
    if (canonical.isEmpty())
        return false;
    const std::string path = canonical.toStdString();
    for (std::size_t i = 0; i < roots.size(); ++i) {
        // Only canonical roots count here: the path has been resolved.
        const std::string& root = roots[i];
        // The root's closing "/" keeps "skin2/a.html" from matching "skin/".
        if (i < 2 && path.size() > root.size() && path.compare(0, root.size(), root) == 0)
            return true;
    }
    return false;
}

std::string NewBridgeKey()
{
    std::string key;
    for (int i = 0; i < 4; ++i) {
        char part[17];
        // Zero padding keeps each part at 16 digits: 5 gives "0000000000000005".
        std::snprintf(part, sizeof part, "%016llx",
                      static_cast<unsigned long long>(QRandomGenerator::system()->generate64()));
        key += part;
    }
    return key;
}
