import QtQuick
import QtQuick.Layouts
import Quelbor.App
import Quelbor.Kit
import Quelbor.Features

// The applications whose traffic takes the route: the chosen ones on top,
// then search, filters and the applications of this computer grouped into
// supported ones, games and others. A tap changes the chosen list at once;
// nothing reconnects.
QListPage {
    id: root
    objectName: "kestrivonAppsScreen"
    title: KestrivonTexts.appsTitle
    refresh: () => apps.retry()

    readonly property var colors: AppPaletteContext.colors
    readonly property KestrivonAppsModel apps: KestrivonAppsModel {
    }
    Component.onCompleted: apps.start()

    AsyncView {
        objectName: "appsView"
        value: root.apps.discovery
        onRetry: root.apps.retry()
        delegate: Component {
            // qmllint disable unqualified
            Column {
                property var payload
                spacing: 12

                // How the route picks applications now, the chosen strip and whether the
                // last change reached this connection.
                QCard {
                    width: parent.width
                    objectName: "modeCard"
                    highlighted: true
                    raised: true
                    Column {
                        spacing: 12
                        RowLayout {
                            width: parent.width
                            spacing: 12
                            Rectangle {
                                implicitWidth: 40
                                implicitHeight: 40
                                radius: 12
                                color: AppTheme.alpha(AppPaletteContext.colors.route, 0.14)
                                QGlyph {
                                    anchors.centerIn: parent
                                    name: root.apps.canReset ? "checklist" : "infinity"
                                    size: 20
                                    color: AppPaletteContext.colors.route
                                }
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 2
                                QText {
                                    objectName: "modeTitle"
                                    Layout.fillWidth: true
                                    textStyle: AppTheme.text.titleSmall
                                    text: root.apps.modeTitle
                                }
                                QText {
                                    Layout.fillWidth: true
                                    wrapMode: Text.Wrap
                                    textStyle: AppTheme.text.bodySmall.withColor(root.colors.textSecondary)
                                    text: root.apps.modeSubtitle
                                }
                            }
                            QButton {
                                objectName: "resetButton"
                                visible: root.apps.canReset
                                variant: "text"
                                expand: false
                                icon.name: "refresh"
                                label: KestrivonTexts.all
                                run: () => {
                                    Haptics.selectionClick();
                                    root.apps.reset();
                                }
                            }
                        }
                        Item {
                            objectName: "chosenStrip"
                            width: parent.width
                            height: root.apps.strip.length > 0 ? 64 : 0
                            visible: height > 0
                            clip: true
                            Behavior on height  {
                                NumberAnimation {
                                    duration: Motion.of(200)
                                    easing.type: Easing.BezierSpline
                                    easing.bezierCurve: Motion.easeOutCubic
                                }
                            }
                            Flickable {
                                id: stripFlick
                                anchors.fill: parent
                                contentWidth: stripRow.width
                                flickableDirection: Flickable.HorizontalFlick
                                boundsBehavior: Flickable.StopAtBounds
                                // Right to left the strip starts at its right edge.
                                function toStart() {
                                    contentX = LayoutMirroring.enabled ? Math.max(0, contentWidth - width) : 0;
                                }
                                onContentWidthChanged: toStart()
                                onWidthChanged: toStart()
                                Row {
                                    id: stripRow
                                    width: Math.max(implicitWidth, stripFlick.width)
                                    spacing: 10
                                    // Room for the close marks at the ends.
                                    leftPadding: 8
                                    rightPadding: 8
                                    y: 6
                                    Repeater {
                                        model: root.apps.strip
                                        delegate: QPressable {
                                            id: chosenApp
                                            required property var modelData
                                            width: 52
                                            height: 52
                                            pressScale: 0.975
                                            semanticLabel: KestrivonTexts.removeNamed.arg(modelData.label)
                                            tap: () => {
                                                Haptics.selectionClick();
                                                root.apps.remove(modelData.key);
                                            }
                                            KestrivonAppIcon {
                                                y: 6
                                                size: 46
                                                source: chosenApp.modelData.icon
                                                initial: chosenApp.modelData.initial
                                                tint: chosenApp.modelData.color
                                                Rectangle {
                                                    // The close mark at the top end corner.
                                                    x: LayoutMirroring.enabled ? -6 : parent.width - 14
                                                    y: -6
                                                    width: 20
                                                    height: 20
                                                    radius: 10
                                                    color: root.colors.surfaceRaised
                                                    border.width: 1
                                                    border.color: root.colors.border
                                                    QGlyph {
                                                        anchors.centerIn: parent
                                                        name: "close"
                                                        size: 12
                                                        color: root.colors.text
                                                    }
                                                }
                                            }
                                            HoverHandler {
                                                id: hover
                                            }
                                            QToolTip {
                                                parent: chosenApp
                                                visible: hover.hovered
                                                text: chosenApp.modelData.label
                                            }
                                        }
                                    }
                                }
                            }
                        }
                        Row {
                            objectName: "appliedLine"
                            visible: root.apps.applied !== ""
                            spacing: 6
                            QGlyph {
                                visible: root.apps.applied === "now"
                                anchors.verticalCenter: parent.verticalCenter
                                name: "check"
                                size: 16
                                color: root.colors.success
                            }
                            QGlyph {
                                visible: root.apps.applied === "next"
                                anchors.verticalCenter: parent.verticalCenter
                                name: "clock"
                                size: 16
                                color: root.colors.textMuted
                            }
                            QText {
                                anchors.verticalCenter: parent.verticalCenter
                                textStyle: AppTheme.text.bodySmall.withColor(root.colors.textSecondary)
                                text: root.apps.applied === "now" ? KestrivonTexts.appliedNow : KestrivonTexts.appliedNext
                            }
                        }
                    }
                }
                QSearchField {
                    id: input
                    objectName: "searchField"
                    width: parent.width
                    height: 48
                    cornerRadius: 14
                    fill: AppTheme.alpha(root.colors.surfaceRaised, 0.9)
                    ringColor: AppTheme.alpha(root.colors.accent, 0.6)
                    startInset: 14
                    glyphGap: 8
                    endInset: 8
                    font: AppTheme.text.bodyMedium.font
                    hintStyle: AppTheme.text.bodyMedium.withColor(root.colors.textMuted)
                    placeholderText: KestrivonTexts.searchApps
                    clearable: true
                    clearLabel: KestrivonTexts.clear
                    clearButton.objectName: "clearSearch"
                    onTextEdited: root.apps.query = text
                }
                Flickable {
                    id: chipStrip
                    width: parent.width
                    implicitHeight: 36
                    contentWidth: chips.width
                    flickableDirection: Flickable.HorizontalFlick
                    boundsBehavior: Flickable.StopAtBounds
                    clip: true
                    // Right to left the chips start at the right edge.
                    function toStart() {
                        contentX = LayoutMirroring.enabled ? Math.max(0, contentWidth - width) : 0;
                    }
                    onContentWidthChanged: toStart()
                    onWidthChanged: toStart()
                    Row {
                        id: chips
                        width: Math.max(implicitWidth, chipStrip.width)
                        spacing: 8
                        Repeater {
                            model: [{
                                    "value": "all",
                                    "label": KestrivonTexts.all,
                                    "glyph": "apps"
                                }, {
                                    "value": "games",
                                    "label": KestrivonTexts.games,
                                    "glyph": "gamepad"
                                }, {
                                    "value": "chosen",
                                    "label": root.apps.chosenChip,
                                    "glyph": "check"
                                }]
                            delegate: QPressable {
                                id: chip
                                required property var modelData
                                readonly property string value: modelData.value
                                readonly property string label: modelData.label
                                readonly property string glyph: modelData.glyph
                                readonly property bool selected: root.apps.filter === value
                                implicitWidth: chipRow.implicitWidth + 24
                                implicitHeight: 34
                                pressScale: 0.975
                                semanticLabel: label
                                tap: () => root.apps.filter = value
                                Rectangle {
                                    anchors.fill: parent
                                    radius: 17
                                    color: chip.selected ? root.colors.brand : AppTheme.alpha(root.colors.surfaceRaised, 0.9)
                                    border.width: chip.selected ? 0 : 1
                                    border.color: root.colors.border
                                    Behavior on color  {
                                        ColorAnimation {
                                            duration: Motion.of(200)
                                        }
                                    }
                                    Row {
                                        id: chipRow
                                        anchors.centerIn: parent
                                        spacing: 6
                                        QGlyph {
                                            visible: chip.glyph !== "check"
                                            anchors.verticalCenter: parent.verticalCenter
                                            name: chip.glyph
                                            size: 15
                                            color: chip.selected ? root.colors.onBrand : root.colors.textSecondary
                                        }
                                        QGlyph {
                                            visible: chip.glyph === "check"
                                            anchors.verticalCenter: parent.verticalCenter
                                            name: "check"
                                            size: 15
                                            color: chip.selected ? root.colors.onBrand : root.colors.textSecondary
                                        }
                                        QText {
                                            anchors.verticalCenter: parent.verticalCenter
                                            textStyle: chip.selected ? AppTheme.text.labelLarge.withWeight(700).withColor(root.colors.onBrand) : AppTheme.text.labelLarge.withColor(root.colors.text)
                                            text: chip.label
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
                Repeater {
                    model: root.apps.sections
                    delegate: Column {
                        required property var modelData
                        width: parent ? parent.width : 0
                        spacing: 8
                        Row {
                            width: parent.width
                            spacing: 6
                            QGlyph {
                                anchors.verticalCenter: parent.verticalCenter
                                name: modelData.icon
                                size: 16
                                color: root.colors.textSecondary
                            }
                            QText {
                                anchors.verticalCenter: parent.verticalCenter
                                textStyle: AppTheme.text.labelLarge.withSize(13).withWeight(600).withColor(root.colors.textSecondary)
                                text: modelData.title
                            }
                        }
                        Repeater {
                            model: modelData.tiles
                            delegate: QPressable {
                                id: tile
                                required property var modelData
                                width: parent ? parent.width : 0
                                readonly property var app: modelData
                                readonly property bool chosen: app.chosen === true
                                implicitHeight: 68
                                pressScale: 0.975
                                semanticLabel: app.label || ""
                                tap: () => {
                                    Haptics.selectionClick();
                                    root.apps.toggle(app.key);
                                }
                                Rectangle {
                                    anchors.fill: parent
                                    radius: 16
                                    color: tile.chosen ? AppTheme.alpha(root.colors.brand, 0.10) : AppTheme.alpha(root.colors.surface, 0.9)
                                    border.width: 1
                                    border.color: tile.chosen ? AppTheme.alpha(root.colors.brand, 0.55) : root.colors.border
                                    Behavior on color  {
                                        ColorAnimation {
                                            duration: Motion.of(200)
                                        }
                                    }
                                    Behavior on border.color  {
                                        ColorAnimation {
                                            duration: Motion.of(200)
                                        }
                                    }
                                    RowLayout {
                                        anchors.fill: parent
                                        anchors.leftMargin: 12
                                        anchors.rightMargin: 12
                                        spacing: 12
                                        KestrivonAppIcon {
                                            size: 44
                                            source: tile.app.icon || ""
                                            initial: tile.app.initial || "?"
                                            tint: tile.app.color || AppPaletteContext.colors.appTint
                                        }
                                        ColumnLayout {
                                            Layout.fillWidth: true
                                            spacing: 4
                                            QText {
                                                Layout.fillWidth: true
                                                elide: Text.ElideRight
                                                maximumLineCount: 1
                                                textStyle: AppTheme.text.titleSmall
                                                text: tile.app.label || ""
                                            }
                                            Rectangle {
                                                id: badge
                                                readonly property bool supported: tile.app.badge === "supported"
                                                readonly property string label: supported ? KestrivonTexts.supportedOne : KestrivonTexts.game
                                                readonly property string glyph: supported ? "bolt" : "gamepad"
                                                readonly property color tone: supported ? root.colors.success : root.colors.info
                                                visible: (tile.app.badge || "") !== ""
                                                implicitWidth: badgeRow.implicitWidth + 12
                                                implicitHeight: badgeRow.implicitHeight + 4
                                                radius: 8
                                                color: AppTheme.alpha(tone, 0.13)
                                                Row {
                                                    id: badgeRow
                                                    anchors.centerIn: parent
                                                    spacing: 4
                                                    QGlyph {
                                                        anchors.verticalCenter: parent.verticalCenter
                                                        name: badge.glyph
                                                        size: 12
                                                        color: badge.tone
                                                    }
                                                    QText {
                                                        anchors.verticalCenter: parent.verticalCenter
                                                        textStyle: AppTheme.text.labelSmall.withSize(11.5).withWeight(600).withColor(badge.tone)
                                                        text: badge.label
                                                    }
                                                }
                                            }
                                            QText {
                                                visible: (tile.app.badge || "") === ""
                                                Layout.fillWidth: true
                                                elide: Text.ElideRight
                                                maximumLineCount: 1
                                                textStyle: AppTheme.text.bodySmall.withColor(root.colors.textMuted)
                                                // An executable name reads left to right.
                                                LayoutMirroring.enabled: false
                                                horizontalAlignment: Text.AlignRight
                                                text: tile.app.exe || ""
                                            }
                                        }
                                        Rectangle {
                                            objectName: "chosenMark"
                                            implicitWidth: 26
                                            implicitHeight: 26
                                            radius: 13
                                            color: tile.chosen ? root.colors.brand : "transparent"
                                            border.width: tile.chosen ? 0 : 1.5
                                            border.color: root.colors.textMuted
                                            Behavior on color  {
                                                ColorAnimation {
                                                    duration: Motion.of(200)
                                                    easing.type: Easing.BezierSpline
                                                    easing.bezierCurve: Motion.overshoot
                                                }
                                            }
                                            QGlyph {
                                                anchors.centerIn: parent
                                                name: "check"
                                                size: 16
                                                color: root.colors.onBrand
                                                scale: tile.chosen ? 1 : 0
                                                Behavior on scale  {
                                                    NumberAnimation {
                                                        duration: Motion.of(200)
                                                        easing.type: Easing.BezierSpline
                                                        easing.bezierCurve: Motion.overshoot
                                                    }
                                                }
                                            }
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
                Column {
                    objectName: "emptyView"
                    visible: root.apps.emptyText !== ""
                    width: parent.width
                    spacing: 12
                    topPadding: 16
                    bottomPadding: 16
                    QGlyph {
                        anchors.horizontalCenter: parent.horizontalCenter
                        name: "search-off"
                        size: 40
                        color: root.colors.textMuted
                    }
                    QText {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        textStyle: AppTheme.text.bodyMedium.withColor(root.colors.textSecondary)
                        text: root.apps.emptyText
                    }
                }
                QText {
                    width: parent.width
                    wrapMode: Text.Wrap
                    textStyle: AppTheme.text.bodySmall.withColor(root.colors.textMuted)
                    text: KestrivonTexts.appsNote
                }
            }
            // qmllint enable unqualified
        }
    }
}
