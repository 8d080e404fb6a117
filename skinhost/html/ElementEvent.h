// A mouse event on a page element the view asked to hear about, as the bridge's
// shim reports it: which event, which element, and what the view needs to know
// about it without asking the page again. Handled by CHtmlViewEx::OnElementEvent.
#pragma once

#include "skinhost/mainview/PictureScale.h"

#include <string>

struct ElementEvent {
    // The event's dispatch id: mouse-down, double click or context menu.
    static constexpr int kMouseDown = -605;
    static constexpr int kDoubleClick = -601;
    static constexpr int kContextMenu = 1023;

    int dispatchId = 0;
    std::string elementId;
    int button = 0;            // 1 left, 2 right, 4 middle
    double offsetX = 0;        // inside the element, in its own pixels
    double offsetY = 0;
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
    std::string src;           // the element's resolved src, empty when it has none
    int left = 0, top = 0, right = 0, bottom = 0;   // page pixels in the view
    PictureBox picture;        // for an image: its own size and where it lies in the element
};
