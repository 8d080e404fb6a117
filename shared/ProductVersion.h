// The product version of the program ("0.7.4.0"): what its about box and tray
// tip show and what the skins' qzlib.js carries. The build sets it in one place
// and compiles it into this one file only.
#pragma once

const char* ProductVersionText();
