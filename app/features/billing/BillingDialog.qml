import QtQuick
import Quelbor.Kit

// The billing screens' small dialogs: a title, the content, and text buttons
// at the end side (`buttons`: a list of {label, run}), on the palette's
// surface with corners of 20.
QDialogFrame {
    default property alias dialogContent: body.data

    surfaceColor: colors.surface
    cornerRadius: 20

    contentItem: Column {
        id: body
        spacing: 12
    }
}
