// The pictures of the icon buttons of the preview player and the thumbnail attach
// dialog, drawn here: light shapes that read on the black and the dark green
// backgrounds of the two pop-ups.
#pragma once

#include <QIcon>

// 173 pause, 174 play, 177 cancel, 178 use as thumbnail, 180 one second back,
// 181 one second on, 217 use the picture, 219 paste, 225 add a bookmark. A null
// icon for any other number.
QIcon MakePopupIcon(int resource);
