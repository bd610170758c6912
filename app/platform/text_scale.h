#pragma once
// The user's text size setting of the operating system, as a factor (1 when
// none is set): on Windows the accessibility text size, on Linux the desktop's
// font scale (GTK's font resolution over 96 dots per inch) where one is set.
// QUELBOR_TEXT_SCALE, when it holds a number, is taken instead (for trying).

namespace quelbor {

double systemTextScale();

// The factor from GTK's settings.ini text; 0 when it sets none.
double textScaleFromGtkSettings(const char* text);

} // namespace quelbor
