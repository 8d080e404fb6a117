/*
 * Replays the steps of a path on a cairo context, remembering where each step ended because a
 * quadratic curve can only be raised to a cubic from its start point.
 */
#include "plugins/swf/SwfCairoPath.h"

void AddSwfPath(cairo_t* cr, const SwfPath& path)
{
    cairo_new_path(cr);
    double x = 0, y = 0;
    for (const SwfPathOp& op : path) {
        const double tx = op.to.x, ty = op.to.y;
        switch (op.kind) {
        case SwfPathOp::Move:
            cairo_move_to(cr, tx, ty);
            break;
        case SwfPathOp::Line:
            cairo_line_to(cr, tx, ty);
            break;
        case SwfPathOp::Curve: {
            // The quadratic curve as the cubic that traces it.
            const double cx = op.control.x, cy = op.control.y;
            // From x = 0 with control 3 and end 6, the cubic's controls lie at 2 and 4.
            cairo_curve_to(cr, x + 2.0 / 3.0 * (cx - x), y + 2.0 / 3.0 * (cy - y), tx + 2.0 / 3.0 * (cx - tx),
                           ty + 2.0 / 3.0 * (cy - ty), tx, ty);
            break;
        }
        }
        x = tx;
        y = ty;
    }
}
