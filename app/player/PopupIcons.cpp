/*
 * Draws the button pictures in code on a transparent 16 by 16 pixmap, so no image files are
 * needed. The painter starts without a pen and with a light brush, and each case changes these
 * only where its shape needs it. The resource number alone picks the shape.
 */
#include "app/player/PopupIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygon>

namespace {

const QColor kInk(235, 235, 235);
const QColor kGreen(90, 210, 110);
const QColor kRed(235, 90, 80);
const QColor kGold(240, 190, 60);

// Draws an arrowhead 6 pixels wide in the painter's current brush. Two calls with left at 2 and 8
// touch at 8 and form a double arrow centred in the icon.
void Triangle(QPainter& painter, int left, bool pointsRight)
{
    QPolygon shape;
    if (pointsRight)
        shape << QPoint(left, 3) << QPoint(left + 6, 8) << QPoint(left, 13);
    else
        shape << QPoint(left + 6, 3) << QPoint(left, 8) << QPoint(left + 6, 13);
    painter.drawPolygon(shape);
}

}  // namespace

QIcon MakePopupIcon(int resource)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Filled shapes need no outline; a case that draws lines must set its own pen.
    painter.setPen(Qt::NoPen);
    painter.setBrush(kInk);
    switch (resource) {
    case 173:  // pause: two bars
        painter.drawRect(4, 3, 3, 10);
        painter.drawRect(9, 3, 3, 10);
        break;
    case 174:  // play: a triangle
        painter.drawPolygon(QPolygon({QPoint(4, 2), QPoint(13, 8), QPoint(4, 14)}));
        break;
    case 177: {  // cancel: a cross
        painter.setPen(QPen(kRed, 2.2, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(4, 4, 12, 12);
        painter.drawLine(12, 4, 4, 12);
        break;
    }
    case 178:  // use the frame: a frame with a tick
    case 217: {  // use the picture: the same tick on a picture
        painter.setPen(QPen(kInk, 1));
        // Needed for the tick as well as the frame, because drawPath also fills an open path.
        painter.setBrush(Qt::NoBrush);
        // The half-pixel edges centre the one pixel pen on whole pixels, which keeps the frame
        // sharp under antialiasing.
        painter.drawRect(QRectF(1.5, 2.5, 13, 11));
        painter.setPen(QPen(kGreen, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath tick;
        tick.moveTo(4, 8);
        tick.lineTo(7, 11);
        tick.lineTo(12, 5);
        painter.drawPath(tick);
        break;
    }
    case 180:  // one second back
        Triangle(painter, 2, false);
        Triangle(painter, 8, false);
        break;
    case 181:  // one second on
        Triangle(painter, 2, true);
        Triangle(painter, 8, true);
        break;
    case 219: {  // paste: a clipboard with a sheet
        painter.setBrush(kGold);
        painter.drawRoundedRect(QRectF(2, 2, 12, 13), 1.5, 1.5);
        // The clip and the sheet come after the gold board because later shapes cover earlier
        // ones.
        painter.setBrush(kInk);
        painter.drawRect(5, 1, 6, 3);
        painter.drawRect(5, 6, 8, 8);
        break;
    }
    case 225: {  // bookmark: a ribbon
        painter.setBrush(kGold);
        // The point at (8, 11), between bottom corners at 15, cuts the notch 4 pixels deep.
        painter.drawPolygon(QPolygon({QPoint(4, 1), QPoint(12, 1), QPoint(12, 15), QPoint(8, 11), QPoint(4, 15)}));
        break;
    }
    default:
        return {};
    }
    return QIcon(pixmap);
}
