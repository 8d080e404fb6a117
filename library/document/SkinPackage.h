// Installing a skin or extension package and reading a taglet page. Packages
// come from the network and skins run with the bridge, so a package may only
// add or replace files inside its own folder below the skin folder.
#pragma once

#include "library/document/QuazelApp.h"

#include <cstdint>
#include <string>

// Limits a package must keep to be unpacked at all.
constexpr std::uint64_t kMaxPackageEntries = 10'000;
constexpr std::uint64_t kMaxPackageBytes = std::uint64_t{1} << 30;

// Unpacks `zipPath` into a hidden staging folder inside `skinFolder`, checks that
// it holds exactly one top folder, the one the first entry names, and moves its
// files one by one into `skinFolder`/<name>/, replacing files of the same name
// and keeping the others. Refused (false, nothing moved) when the zip cannot be
// read, holds no entry or too many or too large ones, any entry is refused or
// fails, the first entry has no "/", or an entry lies outside that folder; links
// in the way are never followed. The staging folder is removed in every case.
// `name` receives the package name ("#clock" for an extension). `progress` as
// for CQuazelApp::ExtractZip: it hears of the unpacking, and may stop it. Runs
// on any thread.
bool InstallSkinPackage(const std::string& zipPath, const std::string& skinFolder, std::string& name,
                        const CQuazelApp::ZipProgress& progress = {});

// The taglet of a taglet page: the text between the first "$tl>\n" and the
// first "<$tl\n" (empty when the end marker comes first). Its first line is the
// title, the rest the contents; without LF the title is empty. False when a
// marker is missing or the text is empty.
bool ExtractTaglet(const std::string& text, std::string& title, std::string& contents);
