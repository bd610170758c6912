pragma Singleton
import QtQuick

// The three looks of a DeskButton: filled with a glow, a tinted outline, and
// transparent until hovered.
QtObject {
    readonly property string accent: "accent"
    readonly property string standard: "standard"
    readonly property string subtle: "subtle"
}
