import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Quelbor.Kit

// The application's button. `run` is a function; without one, or while
// busy, the button is disabled. variant: "filled", "outlined" or "text".
T.Button {
    id: root

    property string label: ""
    property var run: null
    property bool busy: false
    property string variant: "filled"
    property bool expand: true

    readonly property var colors: AppPaletteContext.colors
    readonly property bool filled: variant === "filled"
    readonly property bool outlined: variant === "outlined"
    readonly property color foreground: {
        if (filled)
            return enabled ? colors.onBrand : AppTheme.alpha(colors.onBrand, 0.5);
        const c = outlined ? colors.text : colors.accent;
        return enabled ? c : AppTheme.alpha(c, 0.38);
    }
    readonly property color spinnerColor: filled ? colors.onBrand : outlined ? colors.text : colors.accent

    enabled: typeof run === "function" && !busy
    text: label
    font: (filled ? AppTheme.text.labelLarge.withSize(15).withWeight(700) : outlined ? AppTheme.text.labelLarge.withSize(15).withWeight(600) : AppTheme.text.labelLarge).font
    focusPolicy: Qt.TabFocus

    leftPadding: variant === "text" ? 12 : 24
    rightPadding: leftPadding
    implicitWidth: Math.max(implicitBackgroundWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: variant === "text" ? 40 : 52
    width: expand && parent ? parent.width : implicitWidth
    Layout.fillWidth: expand

    Accessible.role: Accessible.Button
    Accessible.name: busy ? KitTexts.busyNamed.arg(label) : label

    onClicked: if (typeof run === "function" && !busy)
        run() // qmllint disable type

    background: Rectangle {
        radius: root.variant === "text" ? 12 : 16
        color: root.filled ? (root.enabled ? root.colors.brand : AppTheme.alpha(root.colors.brand, 0.35)) : (root.down || root.hovered) && root.enabled ? AppTheme.alpha(root.outlined ? root.colors.text : root.colors.accent, 0.06) : "transparent"
        border.width: root.outlined ? 1 : 0
        border.color: root.colors.border
        Rectangle {
            // Press tint over the fill.
            anchors.fill: parent
            radius: parent.radius
            visible: root.filled
            color: AppTheme.alpha(root.colors.onBrand, root.down ? 0.12 : root.hovered ? 0.05 : 0)
        }
        QFocusRing {
            shown: root.activeFocus
            radius: parent.radius + 2
        }
    }

    contentItem: Item {
        implicitWidth: Math.max(idle.implicitWidth, spinner.implicitWidth)
        implicitHeight: Math.max(idle.implicitHeight, spinner.implicitHeight)

        Item {
            id: idle
            readonly property bool hasIcon: root.icon.name !== ""
            implicitWidth: (hasIcon ? 26 : 0) + labelText.implicitWidth
            implicitHeight: Math.max(labelText.implicitHeight, hasIcon ? 18 : 0)
            // As narrow as its content, centred, never wider than the button.
            width: Math.min(implicitWidth, parent.width)
            height: parent.height
            anchors.centerIn: parent
            opacity: root.busy ? 0 : 1
            visible: opacity > 0
            Behavior on opacity  {
                NumberAnimation {
                    duration: Motion.of(200)
                }
            }
            QGlyph {
                id: glyph
                visible: idle.hasIcon
                name: root.icon.name
                size: 18
                width: 18
                height: 18
                color: root.foreground
                anchors.verticalCenter: parent.verticalCenter
                anchors.left: parent.left
            }
            Text {
                id: labelText
                anchors.verticalCenter: parent.verticalCenter
                anchors.right: parent.right
                width: parent.width - (idle.hasIcon ? 26 : 0)
                text: root.label
                font: root.font
                color: root.foreground
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignHCenter
                textFormat: Text.PlainText
            }
        }
        QSpinner {
            id: spinner
            anchors.centerIn: parent
            width: 20
            height: 20
            strokeWidth: 2.2
            color: root.spinnerColor
            opacity: root.busy ? 1 : 0
            visible: opacity > 0
            Behavior on opacity  {
                NumberAnimation {
                    duration: Motion.of(200)
                }
            }
        }
    }
}
