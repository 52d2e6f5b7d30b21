// A window's input shape as the X server holds it, read by the tests that
// check click-through windows.
#pragma once

// Xlib's connection type, without Xlib's macros in every test.
struct _XDisplay;

namespace pet::testing {

// How many rectangles `window`'s input shape has; none is how a
// click-through window lets the pointer pass.
int input_shape_rectangles(_XDisplay* display, unsigned long window);

}  // namespace pet::testing
