// The script every bridge page gets at document creation, in its main world: it
// defines window.external.execCmd and the program's own helpers (__qzhost) and
// carries requests and replies over the "qzcmd" scheme. CHtmlViewEx installs it.
#pragma once

#include <string>
#include <vector>

// Above this many encoded characters a request travels in pieces.
constexpr std::size_t kBridgePieceSize = 1000000;

// The shim for pages of a view with the bridge host `host` ("main", "pane").
// `key` is the key of the load the shim is made for, which every request carries;
// `roots` are the folders (canonical, ending in "/") whose pages get the shim;
// pages elsewhere get nothing.
std::string MakeBridgeShim(const std::string& key, const std::string& host,
                           const std::vector<std::string>& roots);
