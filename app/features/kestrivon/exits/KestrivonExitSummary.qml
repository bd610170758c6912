import QtQuick
import QtQuick.Layouts
import Quelbor.App
import Quelbor.Kit
import Quelbor.Features

// The exit in use in one row: its mark at 44 (the automatic tile, or the
// chosen server's flag), a title and a subtitle on one line each, then its
// ping. `summary` is a map or view with automatic (or automaticMark), code,
// title, subtitle, pingLevel, pingTone and ping.
RowLayout {
    id: root

    property var summary: ({})
    readonly property bool automatic: summary.automaticMark !== undefined ? summary.automaticMark === true : summary.automatic !== false

    spacing: 12
    KestrivonExitMark {
        automatic: root.automatic
        code: root.summary.code || ""
        size: 44
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2
        QText {
            objectName: "exitTitle"
            Layout.fillWidth: true
            elide: Text.ElideRight
            maximumLineCount: 1
            textFormat: Text.PlainText
            textStyle: AppTheme.text.titleSmall
            text: root.summary.title || ""
        }
        QText {
            Layout.fillWidth: true
            elide: Text.ElideRight
            maximumLineCount: 1
            textFormat: Text.PlainText
            textStyle: AppTheme.text.bodySmall.withColor(AppPaletteContext.colors.textSecondary)
            text: root.summary.subtitle || ""
        }
    }
    KestrivonExitSignal {
        level: root.summary.pingLevel || 0
        tone: root.summary.pingTone || ""
        ping: root.summary.ping || ""
    }
}
