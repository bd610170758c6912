import QtQuick
import Quelbor.App
import Quelbor.Kit
import Quelbor.Features

// A glyph by name, in the text colour unless told otherwise.
//   name, color, size
QGlyph {
    color: AppPaletteContext.colors.text
    size: 20
}
