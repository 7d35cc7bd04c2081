#pragma once

#include <QFont>

namespace lumark {

// The font of the window's captions, labels and lists. The controls stand at fixed pixel places, so
// the font is sized in pixels as well: every caption fits its control at any screen resolution.
// Liberation Sans has the widths of the small dialog font the column was laid out for (Debian
// fonts-liberation2); glyphs it lacks (the arrows of the picture buttons) come from DejaVu Sans.
QFont WindowFont();

// The fixed-pitch font of the status label: Courier New 8.25 pt, which Liberation Mono stands in for
// with the same widths.
QFont StatusFont();

}  // namespace lumark
