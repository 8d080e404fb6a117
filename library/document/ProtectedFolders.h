// The folders a library's deletion never removes: the root, the user's home folder
// and the program folder, and any folder that holds one of them. The thumbnail and
// download folders a library deletes with itself are settings that can name any folder.
#pragma once

#include <string>
#include <vector>

// "/", the home folder ($HOME, else the user's password entry) and `programFolder`.
std::vector<std::string> GetProtectedFolders(const std::string& programFolder);
// Whether deleting `folder` would delete one of `kept`: it is one of them or holds
// one, compared as written and with links resolved.
bool WouldDeleteProtectedFolder(const std::string& folder, const std::vector<std::string>& kept);
