#pragma once

#include <QFont>

namespace lumark {

// The font of the window's captions, labels and lists. The controls stand at fixed pixel places, so
// the font is sized in pixels as well: every caption fits its control at any screen resolution.
// The column is tight for Russian captions: Liberation Sans Narrow at 11 pixels (Debian
// fonts-liberation) keeps every caption on its line and every list row whole; glyphs it lacks (the
// arrows of the picture buttons) come from DejaVu Sans.
QFont WindowFont();

// The fixed-pitch font of the status label: Courier New 8.25 pt, which Liberation Mono stands in for
// with the same widths.
QFont StatusFont();

}  // namespace lumark
