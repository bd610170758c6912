import QtQuick
import Quelbor.Kit

// A soft glow behind its children whose colour and strength tell the
// connection's phase; the children are laid above it unchanged.
//   phase  the connection phase by name, as ConnectButton takes it
Item {
    id: root

    property string phase: "off"
    default property alias content: holder.data
    readonly property alias painter: glow

    BackdropPainter {
        id: glow
        objectName: "backdropPainter"
        anchors.fill: parent
        phase: root.phase
        still: Motion.stillness
        danger: AppPaletteContext.colors.danger
        muted: AppPaletteContext.colors.textMuted
        info: AppPaletteContext.colors.info
    }

    Item {
        id: holder
        anchors.fill: parent
    }
}
