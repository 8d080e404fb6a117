// Which pages may use the bridge: only local pages under the program folder's
// "skin/" and "taglet/" folders (extensions live under "skin/"). The shim makes
// the same test in the page; the scheme handler makes it again for every request,
// and the views before every call they make into a page. Each load of a view
// gets a new random key, which only the shim of the view's top frame holds.
#pragma once

#include <QUrl>

#include <string>
#include <vector>

// The program folder's "skin/" and "taglet/", canonical and ending in "/". Empty
// when the program folder cannot be found. When the folder's path as given
// differs from its canonical one, both forms are listed (canonical ones first).
std::vector<std::string> BridgeRoots();

// 64 hexadecimal digits from the system's random source.
std::string NewBridgeKey();

// A "file:" URL whose file, its links resolved, lies inside one of the roots.
bool IsBridgePageUrl(const QUrl& url, const std::vector<std::string>& roots);
