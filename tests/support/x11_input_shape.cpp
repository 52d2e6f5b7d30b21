#include "tests/support/x11_input_shape.h"

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

namespace pet::testing {

int input_shape_rectangles(_XDisplay* display, unsigned long window) {
    int count = 0;
    int ordering = 0;
    XRectangle* rects = XShapeGetRectangles(display, window, ShapeInput, &count, &ordering);
    if (rects) {
        XFree(rects);
    }
    return count;
}

}  // namespace pet::testing
