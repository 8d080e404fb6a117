// Between a picture as the page shows it and the picture's own pixels, in which
// a thumbnail sheet's cells lie: a skin may show a sheet at any size, and
// through a CSS transform or zoom. The mouse handlers turn the pointer into a
// point of the picture here, and the sheet dialogs turn a cell back into the
// place it has on the page; nothing else scales.
#pragma once

// What the page's shim reports of a picture under the pointer: the picture's
// own size, its content box in the element's own pixels (those a transform
// scales, which the event's offsetX and offsetY are given in), and the CSS
// zoom it is shown at, which the engine leaves in offsetX and offsetY.
struct PictureBox {
    double pictureWidth = 0, pictureHeight = 0;   // 0: the element shows no picture
    double left = 0, top = 0, width = 0, height = 0;
    double zoom = 1;
};

struct PicturePoint {
    int x = 0, y = 0;
};

// The point (x, y) of the element (the event's offsetX and offsetY) as a point
// of its picture. An element without a picture (or an empty box) keeps the
// point as it is.
PicturePoint ToPicturePoint(const PictureBox& box, double x, double y);

struct ShownRect {
    int left = 0, top = 0, width = 0, height = 0;
};

// A rectangle of a picture (its own pixels) where the page shows it, given the
// picture's size and the rectangle the page shows the whole picture in.
ShownRect ToShownRect(int pictureWidth, int pictureHeight, int shownLeft, int shownTop, int shownWidth,
                      int shownHeight, int left, int top, int right, int bottom);

// A coordinate as a whole pixel: rounded down, kept far inside int (a value
// that is not a number is 0), so that no page value can overflow the conversion.
int ToPixel(double value);
