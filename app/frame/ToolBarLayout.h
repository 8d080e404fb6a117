// Our own record of where the frame's tool bars stand (id, visible, dock area,
// line break, order in the area, floating and its geometry), kept per skin in the
// library by the frame's SaveLayout and applied by ReloadCommandBars.
#pragma once

#include <string>

class QMainWindow;

// The bytes of the record for every tool bar of the frame whose object name is
// its numeric bar id.
std::string SaveToolBarLayout(const QMainWindow& frame);
// Puts the bars the record names back in place. False, with nothing changed, for
// bytes that are not such a record (the old toolkit's state among them).
bool RestoreToolBarLayout(QMainWindow& frame, const std::string& record);
