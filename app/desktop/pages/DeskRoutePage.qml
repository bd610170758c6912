import QtQuick
import QtQuick.Templates as T
import Quelbor.Kit
import Quelbor.Desk
import Quelbor.Core
import Quelbor.Features
import Quelbor.App

// The route branch: the master switch, the state banner (or the offer), the
// applications panel and the cards of the server, live traffic, month volume,
// settings and supported services. The page's state lives in its model, which
// lives as long as the shell keeps the page.
DeskPage {
    id: page
    objectName: "deskRoutePage"

    readonly property RoutePageModel rp: RoutePageModel {
    }
    readonly property var tx: rp.texts
    readonly property color route: rp.routeColor(AppTheme.isDark)
    readonly property bool dark: AppTheme.isDark

    function tone(name) {
        switch (name) {
        case "route":
            return page.route;
        case "warning":
            return colors.warning;
        case "danger":
            return colors.danger;
        case "info":
            return colors.info;
        case "success":
            return colors.success;
        default:
            return colors.textMuted;
        }
    }

    title: tx.title
    subtitle: tx.subtitle
    titleTrailing: MasterSwitch {
    }
    refresh: function () {
        rp.refresh();
    }

    Component.onCompleted: rp.start()

    // --- the header's switch
    component RouteToggle: Item {
        id: toggle
        property bool checked: false
        property bool live: true
        signal toggled(bool value)
        implicitWidth: 40
        implicitHeight: 22
        opacity: live ? 1 : 0.5
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: toggle.checked ? page.route : AppTheme.alpha(page.colors.textMuted, 0.3)
            Behavior on color  {
                ColorAnimation {
                    duration: Motion.of(260)
                }
            }
            Rectangle {
                width: 16
                height: 16
                radius: 8
                y: 3
                // Anchored, so the thumb follows the reading direction: at the start when off.
                anchors.left: parent.left
                anchors.leftMargin: toggle.checked ? parent.width - width - 3 : 3
                color: "white"
                Behavior on anchors.leftMargin  {
                    NumberAnimation {
                        duration: Motion.of(200)
                        easing.type: Easing.BezierSpline
                        easing.bezierCurve: Motion.easeOutCubic
                    }
                }
            }
        }
        TapHandler {
            enabled: toggle.live
            onTapped: toggle.toggled(!toggle.checked)
        }
    }

    component MasterSwitch: Item {
        id: master
        objectName: "routeMasterSwitch"
        readonly property bool on: page.rp.routeEnabled
        readonly property bool usable: page.rp.eligible && !page.rp.switchBusy
        implicitWidth: pillRow.implicitWidth + 24
        implicitHeight: 36
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: master.on ? AppTheme.alpha(page.route, 0.14) : DeskTheme.look.fill
            border.width: 1
            border.color: master.on ? AppTheme.alpha(page.route, 0.5) : page.colors.border
            Behavior on color  {
                ColorAnimation {
                    duration: Motion.of(260)
                }
            }
            Behavior on border.color  {
                ColorAnimation {
                    duration: Motion.of(260)
                }
            }
        }
        Hover {
            anchors.fill: parent
            cursor: page.rp.eligible ? Qt.PointingHandCursor : Qt.ForbiddenCursor
            tap: master.usable ? function () {
                page.rp.setRouteEnabled(!master.on);
            } : null
        }
        Row {
            id: pillRow
            anchors.centerIn: parent
            spacing: 8
            QSpinner {
                visible: page.rp.switchBusy
                width: 14
                height: 14
                color: page.route
                strokeWidth: 2
                anchors.verticalCenter: parent.verticalCenter
            }
            RouteToggle {
                checked: master.on
                live: master.usable
                anchors.verticalCenter: parent.verticalCenter
                onToggled: value => page.rp.setRouteEnabled(value)
            }
            Item {
                width: Math.max(onText.implicitWidth, offText.implicitWidth)
                height: onText.implicitHeight
                anchors.verticalCenter: parent.verticalCenter
                QText {
                    id: onText
                    text: page.tx.on
                    opacity: master.on ? 1 : 0
                    Behavior on opacity  {
                        NumberAnimation {
                            duration: Motion.of(200)
                        }
                    }
                    textStyle: AppTheme.text.labelLarge.withSize(13).withWeight(700).withHeight(1.3).withColor(page.route)
                }
                QText {
                    id: offText
                    text: page.tx.off
                    opacity: master.on ? 0 : 1
                    Behavior on opacity  {
                        NumberAnimation {
                            duration: Motion.of(200)
                        }
                    }
                    textStyle: AppTheme.text.labelLarge.withSize(13).withWeight(700).withHeight(1.3).withColor(page.colors.textSecondary)
                }
            }
        }
    }

    // --- the bolt of the banner and the offer
    component Bolt: Item {
        id: bolt
        property bool active: false
        property color tint: page.route
        readonly property real phase: sweep.progress
        width: 52
        height: 52
        // The glow lies outside the clipped square.
        QShadow {
            objectName: "boltGlow"
            visible: bolt.active
            cornerRadius: 14
            shadows: DeskTheme.shadow(AppTheme.alpha(bolt.tint, 0.35), 0, 0, 20)
        }
        Rectangle {
            anchors.fill: parent
            radius: 14
            clip: true
            color: AppTheme.alpha(bolt.tint, bolt.active ? 0.18 : 0.10)
            Rectangle {
                // The band's centre line runs from 3v - 1.5 at the top edge to
                // 3v - 0.5 at the bottom (alignment units, -1 left, +1 right):
                // tilted by atan(1/2) and centred at 1.5 v of the width. Over
                // the square's 18 % it peaks at 45 %.
                objectName: "boltBand"
                property bool decorative: true
                width: bolt.width * 0.5
                height: bolt.height * 2
                y: -bolt.height / 2
                x: 1.5 * bolt.phase * bolt.width - width / 2
                rotation: -26.565
                visible: bolt.active
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop {
                        position: 0
                        color: "transparent"
                    }
                    GradientStop {
                        position: 0.5
                        color: AppTheme.alpha(bolt.tint, 0.33)
                    }
                    GradientStop {
                        position: 1
                        color: "transparent"
                    }
                }
            }
        }
        QGlyph {
            anchors.centerIn: parent
            width: 30
            height: 30
            name: "bolt"
            color: bolt.tint
        }
        // On the window's step clock, 15 steps a second: the band moves
        // about 2.3 pixels a step.
        StepMotion {
            id: sweep
            running: bolt.active
            period: 2200
            step: 66
        }
    }

    // --- the form of the page

    // Not laid out: the page's signal handlers and dialogs.
    Item {
        objectName: "routeHolder"
        implicitHeight: 0
        Connections {
            target: page.rp
            function onSnack(kind, text) {
                if (kind === "success")
                    QSnack.showDone(page, text);
                else if (kind === "failure")
                    QSnack.showProblem(page, text);
                else
                    QSnack.showNote(page, text);
            }
            function onWalletNeeded(path) {
                AppRouter.push(path);
            }
        }

        DeskDialog {
            id: buyDialog
            objectName: "routeBuyDialog"
            title: page.rp.confirm.title || ""
            width: 420
            Column {
                width: parent.width
                spacing: 18
                QText {
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: page.rp.confirm.text || ""
                    textStyle: AppTheme.text.bodyMedium.withSize(14).withHeight(1.6).withColor(page.colors.textSecondary)
                }
                Row {
                    spacing: 8
                    DeskButton {
                        kind: DeskButtonKind.accent
                        color: page.route
                        label: page.tx.buy
                        run: function () {
                            buyDialog.close();
                            page.rp.buy();
                        }
                    }
                    DeskButton {
                        kind: DeskButtonKind.subtle
                        label: page.tx.cancel
                        run: function () {
                            buyDialog.close();
                        }
                    }
                }
            }
        }

        // The exit picker: at most 86 % of the window's height, scrolling when
        // longer; any choice closes it, the one already made too.
        DeskDialog {
            id: exitDialog
            objectName: "routeExitDialog"
            property bool choosing: false
            parent: T.Overlay.overlay
            padding: 0
            width: parent ? Math.min(720, parent.width - 48) : 720
            height: parent ? Math.min(exitBody.implicitHeight, parent.height * 0.86) : 600
            background: Rectangle {
                radius: 20
                color: DeskTheme.look.solidSurface
                border.width: 1
                border.color: page.colors.border
            }
            contentItem: Flickable {
                objectName: "routeExitScroll"
                clip: true
                contentWidth: width
                contentHeight: exitBody.implicitHeight
                boundsBehavior: Flickable.StopAtBounds
                T.ScrollBar.vertical: DeskScrollBar {
                }
                Item {
                    id: exitBody
                    width: parent.width
                    implicitHeight: exitPanel.item ? exitPanel.item.implicitHeight : 0
                    // Made when it opens, after the shared status was asked again.
                    Loader {
                        id: exitPanel
                        width: parent.width
                        active: exitDialog.visible
                        sourceComponent: KestrivonExitPanel {
                            dialog: true
                            onCloseRequested: exitDialog.close()
                        }
                    }
                }
            }
            Connections {
                target: KestrivonPicker
                function onChanged() {
                    if (KestrivonPicker.busy)
                        exitDialog.choosing = true;
                    else if (exitDialog.choosing) {
                        exitDialog.choosing = false;
                        exitDialog.close();
                    }
                }
                // The choice reloaded the shared route status, which the page reads.
                function onDone(snack, stored) {
                    if (stored)
                        QSnack.showNote(page, snack);
                    else
                        QSnack.showDone(page, snack);
                }
            }
        }
    }

    Item {
        objectName: "routeTop"
        implicitHeight: page.rp.eligible ? banner.implicitHeight : promo.implicitHeight

        DeskCard {
            id: banner
            objectName: "routeBanner"
            visible: page.rp.eligible
            width: parent.width
            readonly property var view: page.rp.banner
            readonly property color stateColor: page.tone(view.tone)
            tint: view.active ? stateColor : undefined
            Item {
                width: parent.width
                implicitHeight: Math.max(52, bannerTexts.implicitHeight, bannerButton.implicitHeight)
                Bolt {
                    id: bannerBolt
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    active: banner.view.active
                    tint: banner.stateColor
                }
                Column {
                    id: bannerTexts
                    anchors.left: bannerBolt.right
                    anchors.leftMargin: 16
                    anchors.right: bannerButton.left
                    anchors.rightMargin: bannerButton.visible ? 16 : 0
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4
                    QText {
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: banner.view.title
                        textStyle: AppTheme.text.titleMedium.withSize(18).withWeight(700).withHeight(1.35).withColor(banner.view.active ? banner.stateColor : page.colors.text)
                    }
                    QText {
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: banner.view.text
                        textStyle: AppTheme.text.bodyMedium.withSize(13).withHeight(1.6).withColor(page.colors.textSecondary)
                    }
                }
                DeskButton {
                    id: bannerButton
                    objectName: "routeBannerButton"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    visible: banner.view.action !== ""
                    width: visible ? implicitWidth : 0
                    kind: DeskButtonKind.accent
                    label: banner.view.action === "apply" ? page.tx.apply : page.tx.connect
                    icon: banner.view.action === "apply" ? "refresh" : "power"
                    color: banner.view.action === "apply" ? page.route : undefined
                    run: function () {
                        page.rp.bannerAction();
                    }
                }
            }
        }

        DeskCard {
            id: promo
            objectName: "routePromo"
            visible: !page.rp.eligible
            width: parent.width
            insets: 28
            radius: 20
            tint: page.route
            Item {
                width: parent.width
                implicitHeight: Math.max(52, promoColumn.implicitHeight)
                Bolt {
                    id: promoBolt
                    anchors.left: parent.left
                    anchors.top: parent.top
                    active: !page.rp.eligible
                }
                Column {
                    id: promoColumn
                    anchors.left: promoBolt.right
                    anchors.leftMargin: 20
                    anchors.right: parent.right
                    spacing: 12
                    QText {
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: page.tx.promoTitle
                        textStyle: AppTheme.text.titleLarge.withSize(22).withWeight(700).withHeight(1.4).withColor(page.colors.text)
                    }
                    Repeater {
                        model: page.tx.promoPoints
                        Row {
                            required property string modelData
                            required property int index
                            width: promoColumn.width
                            spacing: 10
                            QGlyph {
                                width: 18
                                height: 18
                                anchors.verticalCenter: parent.verticalCenter
                                name: ["bolt", "mic", "tune", "globe"][index]
                                color: page.route
                            }
                            QText {
                                width: parent.width - 28
                                wrapMode: Text.Wrap
                                anchors.verticalCenter: parent.verticalCenter
                                text: modelData
                                textStyle: AppTheme.text.bodyMedium.withSize(14).withHeight(1.6).withColor(page.colors.textSecondary)
                            }
                        }
                    }
                    DeskButton {
                        objectName: "routePromoPlans"
                        anchors.left: parent.left // the start side
                        large: true
                        kind: DeskButtonKind.accent
                        color: page.route
                        icon: "sparkle"
                        label: page.tx.promoButton
                        run: function () {
                            AppRouter.go("/subscription");
                        }
                    }
                }
            }
        }
    }

    Item {
        implicitHeight: 16
    }

    Flow {
        id: cards
        objectName: "routeCards"
        readonly property bool wide: page.rp.twoColumns(width)
        spacing: 16
        height: implicitHeight

        AppsPanel {
            visible: page.rp.eligible
            width: cards.wide ? (cards.width - 16) * 7 / 12 : cards.width
        }
        Column {
            objectName: "routeSideCards"
            width: !page.rp.eligible || !cards.wide ? cards.width : (cards.width - 16) * 5 / 12
            spacing: 16
            ServerCard {
                visible: page.rp.eligible && page.rp.serverShown
                width: parent.width
            }
            LiveCard {
                visible: page.rp.eligible
                width: parent.width
            }
            QuotaCard {
                visible: page.rp.eligible
                width: parent.width
            }
            SettingsCard {
                visible: page.rp.eligible
                width: parent.width
            }
            SupportedCard {
                visible: page.rp.supported.length > 0
                width: parent.width
            }
        }
    }

    // --- applications panel
    component Chip: Rectangle {
        id: chip
        property string label: ""
        property bool selected: false
        signal picked
        implicitWidth: chipText.implicitWidth + 24
        implicitHeight: 30
        radius: height / 2
        color: selected ? AppTheme.alpha(page.route, 0.16) : chipHover.hovered ? DeskTheme.look.fillHover : DeskTheme.look.fill
        border.width: 1
        border.color: selected ? AppTheme.alpha(page.route, 0.6) : page.colors.border
        Behavior on color  {
            ColorAnimation {
                duration: Motion.of(180)
            }
        }
        QText {
            id: chipText
            anchors.centerIn: parent
            text: chip.label
            textStyle: AppTheme.text.labelMedium.withSize(12).withWeight(700).withHeight(1.3).withColor(chip.selected ? page.route : page.colors.textSecondary)
        }
        Hover {
            id: chipHover
            anchors.fill: parent
            cursor: Qt.PointingHandCursor
            tap: function () {
                chip.picked();
            }
        }
    }

    component AppTile: Item {
        id: tile
        required property var entry
        readonly property bool chosen: entry.chosen
        implicitHeight: 64
        opacity: 0
        property real rise: 10
        Accessible.role: Accessible.Button
        Accessible.name: entry.label
        Accessible.checkable: true
        Accessible.checked: chosen

        Component.onCompleted: {
            if (Motion.stillness) {
                opacity = 1;
                rise = 0;
            } else
                entrance.start();
        }
        SequentialAnimation {
            id: entrance
            PauseAnimation {
                duration: tile.entry.delay
            }
            ParallelAnimation {
                NumberAnimation {
                    target: tile
                    property: "opacity"
                    to: 1
                    duration: 360
                    easing.type: Easing.BezierSpline
                    easing.bezierCurve: Motion.easeOutCubic
                }
                NumberAnimation {
                    target: tile
                    property: "rise"
                    to: 0
                    duration: 360
                    easing.type: Easing.BezierSpline
                    easing.bezierCurve: Motion.easeOutCubic
                }
            }
        }

        Rectangle {
            id: face
            width: parent.width
            height: parent.height
            y: tile.rise - (tileHover.hovered && !Motion.stillness ? 2 : 0)
            scale: tileHover.pressed ? 0.97 : 1
            radius: 14
            color: tile.chosen ? AppTheme.alpha(page.route, page.dark ? 0.12 : 0.10) : tileHover.hovered ? DeskTheme.look.fillHover : DeskTheme.look.fill
            border.width: 1
            border.color: tile.chosen ? AppTheme.alpha(page.route, 0.65) : tileHover.hovered ? AppTheme.alpha(page.colors.textMuted, 0.5) : page.colors.border
            Behavior on color  {
                ColorAnimation {
                    duration: Motion.of(220)
                    easing.type: Easing.OutCubic
                }
            }
            Behavior on border.color  {
                ColorAnimation {
                    duration: Motion.of(220)
                }
            }
            Behavior on scale  {
                NumberAnimation {
                    duration: Motion.of(120)
                }
            }
            Behavior on y  {
                NumberAnimation {
                    duration: Motion.of(220)
                    easing.type: Easing.OutCubic
                }
            }

            Item {
                id: iconBox
                width: 36
                height: 36
                anchors.left: parent.left
                anchors.leftMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                Rectangle {
                    anchors.fill: parent
                    radius: 9
                    color: DeskTheme.look.fill
                    border.width: 1
                    border.color: page.colors.border
                    opacity: appIcon.status === Image.Ready ? 0 : 1
                    Behavior on opacity  {
                        NumberAnimation {
                            duration: Motion.of(300)
                        }
                    }
                    QText {
                        anchors.centerIn: parent
                        text: tile.entry.initial
                        textFormat: Text.PlainText
                        textStyle: AppTheme.text.titleSmall.withSize(15).withWeight(700).withColor(page.colors.textSecondary)
                    }
                }
                Image {
                    id: appIcon
                    anchors.fill: parent
                    source: tile.entry.icon
                    visible: source !== ""
                    fillMode: Image.PreserveAspectFit
                    smooth: true
                    opacity: status === Image.Ready ? 1 : 0
                    Behavior on opacity  {
                        NumberAnimation {
                            duration: Motion.of(300)
                        }
                    }
                }
            }
            Column {
                anchors.left: iconBox.right
                anchors.leftMargin: 10
                anchors.right: check.left
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                QText {
                    width: parent.width
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    textFormat: Text.PlainText
                    text: tile.entry.name
                    LayoutMirroring.enabled: false
                    horizontalAlignment: tile.entry.latin ? Text.AlignLeft : Text.AlignRight
                    textStyle: AppTheme.text.titleSmall.withSize(13).withWeight(600).withHeight(1.35).withColor(page.colors.text)
                }
                Row {
                    anchors.left: parent.left
                    visible: tile.entry.tag !== ""
                    spacing: 4
                    QGlyph {
                        visible: tile.entry.tag === "supported"
                        width: 12
                        height: 12
                        anchors.verticalCenter: parent.verticalCenter
                        name: "verified"
                        color: page.route
                    }
                    QText {
                        text: tile.entry.tag === "supported" ? page.tx.supportedTag : page.tx.gameTag
                        textStyle: AppTheme.text.bodySmall.withSize(11).withWeight(600).withHeight(1.3).withColor(tile.entry.tag === "supported" ? page.route : page.colors.textMuted)
                    }
                }
            }
            Rectangle {
                id: check
                width: 22
                height: 22
                radius: 11
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                color: tile.chosen ? page.route : "transparent"
                border.width: tile.chosen ? 0 : 1.6
                border.color: AppTheme.alpha(page.colors.textMuted, 0.6)
                Behavior on color  {
                    ColorAnimation {
                        duration: Motion.of(220)
                    }
                }
                QGlyph {
                    anchors.centerIn: parent
                    name: "check"
                    size: 14
                    width: 14
                    height: 14
                    color: "white"
                    scale: tile.chosen ? 1 : 0
                    Behavior on scale  {
                        NumberAnimation {
                            duration: Motion.of(320)
                            easing.type: Easing.OutBack
                        }
                    }
                }
            }
            Hover {
                id: tileHover
                anchors.fill: parent
                cursor: Qt.PointingHandCursor
                tap: function () {
                    page.rp.toggleApp(tile.entry.key);
                }
            }
        }
    }

    component AppsPanel: DeskCard {
        id: panel
        objectName: "routeAppsPanel"
        Column {
            id: panelColumn
            width: parent.width
            spacing: 14

            CardHeading {
                width: parent.width
                icon: "devices"
                color: page.route
                title: page.tx.appsTitle
                subtitle: page.rp.panelSubtitle
                trailing: DeskSegments {
                    objectName: "routeModeSwitch"
                    selected: page.rp.mode
                    labels: page.tx.modes
                    segmentWidth: 108
                    accent: page.route
                    onChanged: index => page.rp.chooseMode(index)
                }
            }

            Item {
                objectName: "routeAppliedNote"
                width: parent.width
                clip: true
                height: page.rp.appliedNote.shown ? appliedPill.implicitHeight : 0
                visible: height > 0
                Behavior on height  {
                    NumberAnimation {
                        duration: Motion.of(250)
                    }
                }
                DeskPill {
                    id: appliedPill
                    anchors.left: parent.left
                    label: page.rp.appliedNote.text || ""
                    icon: page.rp.appliedNote.ok ? "check" : "clock"
                    color: page.rp.appliedNote.ok ? page.route : page.colors.info
                }
            }

            Rectangle {
                objectName: "routeSearch"
                width: parent.width
                height: 40
                radius: 10
                color: DeskTheme.look.fill
                border.width: 1
                border.color: search.activeFocus ? page.route : page.colors.border
                Behavior on border.color  {
                    ColorAnimation {
                        duration: Motion.of(150)
                    }
                }
                QGlyph {
                    id: searchGlyph
                    anchors.left: parent.left
                    anchors.leftMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    name: "search"
                    size: 18
                    width: 18
                    height: 18
                    color: page.colors.textMuted
                }
                TextInput {
                    id: search
                    objectName: "routeSearchField"
                    anchors.left: searchGlyph.right
                    anchors.leftMargin: 10
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    clip: true
                    color: page.colors.text
                    selectionColor: AppTheme.alpha(page.route, 0.35)
                    font: AppTheme.text.bodyMedium.withSize(14).font
                    horizontalAlignment: TextInput.AlignLeft
                    onTextChanged: page.rp.setQuery(text)
                    QText {
                        anchors.fill: parent
                        visible: search.text === ""
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                        text: page.tx.searchHint
                        textStyle: AppTheme.text.bodyMedium.withSize(14).withColor(page.colors.textMuted)
                    }
                }
            }

            Flow {
                objectName: "routeFilters"
                width: parent.width
                spacing: 8
                Repeater {
                    model: page.rp.chips
                    Chip {
                        required property string modelData
                        required property int index
                        label: modelData
                        selected: page.rp.filter === index
                        onPicked: page.rp.setFilter(index)
                    }
                }
            }

            Item {
                objectName: "routeAppsLoading"
                visible: page.rp.appsState === "loading"
                width: parent.width
                height: visible ? 220 : 0
                QSpinner {
                    anchors.centerIn: parent
                    width: 28
                    height: 28
                    color: page.route
                    strokeWidth: 3
                }
            }

            Column {
                objectName: "routeAppsFailed"
                visible: page.rp.appsState === "failed"
                width: parent.width
                spacing: 10
                QText {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: page.tx.appsFailed
                    textStyle: AppTheme.text.bodyMedium.withSize(14).withColor(page.colors.textSecondary)
                }
                DeskButton {
                    anchors.horizontalCenter: parent.horizontalCenter
                    icon: "refresh"
                    label: page.tx.retry
                    run: function () {
                        page.rp.retryApps();
                    }
                }
            }

            Column {
                objectName: "routeAppsEmpty"
                visible: page.rp.appsState === "list" && page.rp.tiles.length === 0
                width: parent.width
                spacing: 8
                topPadding: 20
                bottomPadding: 20
                QGlyph {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 36
                    height: 36
                    size: 36
                    name: "search"
                    color: page.colors.textMuted
                }
                QText {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: page.rp.emptyText
                    textStyle: AppTheme.text.bodyMedium.withSize(14).withColor(page.colors.textMuted)
                }
            }

            Flow {
                id: grid
                objectName: "routeAppsGrid"
                visible: page.rp.appsState === "list" && page.rp.tiles.length > 0
                width: parent.width
                spacing: 10
                readonly property real tileWidth: page.rp.tileWidth(width)
                Repeater {
                    model: page.rp.tiles
                    AppTile {
                        required property var modelData
                        entry: modelData
                        width: grid.tileWidth
                    }
                }
            }
        }
    }

    // --- server, live traffic, settings, supported
    component ServerCard: DeskCard {
        objectName: "routeServerCard"
        readonly property var summary: page.rp.exitSummary
        Column {
            width: parent.width
            spacing: 14
            CardHeading {
                width: parent.width
                icon: "globe"
                color: page.route
                title: page.tx.serverTitle
                subtitle: page.rp.serverSubtitle
            }
            KestrivonExitSummary {
                objectName: "routeExitSummary"
                width: parent.width
                summary: page.rp.exitSummary
            }
            DeskButton {
                objectName: "routeChangeServer"
                anchors.left: parent.left // the start side
                kind: DeskButtonKind.accent
                color: page.route
                icon: "swap"
                label: page.tx.changeServer
                run: function () {
                    KestrivonPicker.showKestrivonExitPicker(page.Window.window ? page.Window.window.width : page.width);
                    exitDialog.open();
                }
            }
        }
    }

    component LiveCard: DeskCard {
        id: liveCard
        objectName: "routeLiveCard"
        tint: page.rp.live ? page.route : undefined
        Column {
            width: parent.width
            spacing: 14
            CardHeading {
                width: parent.width
                icon: "sparkle"
                color: page.route
                title: page.tx.liveTitle
                subtitle: page.tx.liveSubtitle
                trailing: DeskPill {
                    visible: page.rp.live
                    label: page.tx.livePill
                    color: page.route
                    pulse: true
                }
            }
            QText {
                visible: !page.rp.live
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                topPadding: 6
                bottomPadding: 6
                text: page.rp.liveIdleText
                textStyle: AppTheme.text.bodyMedium.withSize(13).withHeight(1.6).withColor(page.colors.textMuted)
            }
            Row {
                visible: page.rp.live
                width: parent.width
                Figure {
                    width: parent.width / 2
                    label: page.tx.down
                    text: page.rp.downRate
                    color: page.route
                }
                Figure {
                    width: parent.width / 2
                    label: page.tx.up
                    text: page.rp.upRate
                }
            }
            LiveChart {
                visible: page.rp.live
                width: parent.width
                height: 100
                window: 60
                series: [[page.route, page.rp.downSeries], [AppTheme.alpha(page.colors.brand, 0.8), page.rp.upSeries]]
            }
            Repeater {
                model: page.rp.live ? page.rp.liveRows : []
                Column {
                    required property var modelData
                    width: liveCard.width - 40
                    spacing: 6
                    Item {
                        width: parent.width
                        implicitHeight: rowName.implicitHeight
                        QText {
                            id: rowName
                            anchors.left: parent.left
                            anchors.right: rowTotal.left
                            anchors.rightMargin: 8
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            textFormat: Text.PlainText
                            text: modelData.name
                            textStyle: AppTheme.text.titleSmall.withSize(13).withWeight(600).withColor(page.colors.text)
                        }
                        QText {
                            id: rowTotal
                            anchors.right: parent.right
                            text: modelData.total
                            textStyle: AppTheme.text.bodySmall.withSize(12).withColor(page.colors.textSecondary)
                        }
                    }
                    MeterBar {
                        width: parent.width
                        thickness: 5
                        value: modelData.fraction
                        color: page.route
                    }
                }
            }
        }
    }

    component ToggleRow: Item {
        id: row
        property string icon: ""
        property string title: ""
        property string text: ""
        property bool value: false
        signal changedTo(bool value)
        implicitHeight: Math.max(rowTexts.implicitHeight, 24) + 16
        Rectangle {
            anchors.fill: parent
            radius: 10
            color: rowHover.hovered ? DeskTheme.look.fill : "transparent"
            Behavior on color  {
                ColorAnimation {
                    duration: Motion.of(150)
                }
            }
        }
        Hover {
            id: rowHover
            anchors.fill: parent
            cursor: Qt.PointingHandCursor
            tap: function () {
                row.changedTo(!row.value);
            }
        }
        QGlyph {
            id: rowGlyph
            anchors.left: parent.left
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            name: row.icon
            size: 20
            width: 20
            height: 20
            color: page.colors.textSecondary
        }
        Column {
            id: rowTexts
            anchors.left: rowGlyph.right
            anchors.leftMargin: 12
            anchors.right: rowSwitch.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            QText {
                width: parent.width
                wrapMode: Text.Wrap
                text: row.title
                textStyle: AppTheme.text.titleSmall.withSize(14).withWeight(600).withHeight(1.35).withColor(page.colors.text)
            }
            QText {
                width: parent.width
                wrapMode: Text.Wrap
                text: row.text
                textStyle: AppTheme.text.bodySmall.withSize(12).withHeight(1.5).withColor(page.colors.textMuted)
            }
        }
        RouteToggle {
            id: rowSwitch
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            checked: row.value
            onToggled: value => row.changedTo(value)
        }
    }

    component SettingsCard: DeskCard {
        id: settingsCard
        objectName: "routeSettingsCard"
        Column {
            width: parent.width
            spacing: 8
            CardHeading {
                width: parent.width
                icon: "tune"
                color: page.route
                title: page.tx.settingsTitle
            }
            ToggleRow {
                objectName: "routeKillSwitch"
                width: parent.width
                icon: "shield"
                title: page.tx.killTitle
                text: page.tx.killText
                value: page.rp.killSwitch
                onChangedTo: value => page.rp.setKillSwitch(value)
            }
            ToggleRow {
                objectName: "routeSmallPackets"
                width: parent.width
                icon: "wifi"
                title: page.tx.mtuTitle
                text: page.tx.mtuText
                value: page.rp.smallPackets
                onChangedTo: value => page.rp.setSmallPackets(value)
            }
        }
    }

    component SupportedCard: DeskCard {
        objectName: "routeSupportedCard"
        Column {
            width: parent.width
            spacing: 14
            CardHeading {
                width: parent.width
                icon: "check"
                color: page.route
                title: page.tx.supportedTitle
                subtitle: page.tx.supportedSubtitle
            }
            Flow {
                width: parent.width
                spacing: 8
                Repeater {
                    model: page.rp.supported
                    Rectangle {
                        required property string modelData
                        width: Math.min(nameText.implicitWidth + 24, parent.width)
                        height: nameText.implicitHeight + 10
                        radius: height / 2
                        color: AppTheme.alpha(page.route, 0.08)
                        border.width: 1
                        border.color: AppTheme.alpha(page.route, 0.3)
                        QText {
                            id: nameText
                            anchors.centerIn: parent
                            width: Math.min(implicitWidth, parent.width - 24)
                            elide: Text.ElideRight
                            textFormat: Text.PlainText
                            text: parent.modelData
                            textStyle: AppTheme.text.labelMedium.withSize(12).withWeight(600).withHeight(1.3).withColor(page.colors.text)
                        }
                    }
                }
            }
        }
    }

    // --- month volume
    component QuotaCard: DeskCard {
        objectName: "routeQuotaCard"
        readonly property var q: page.rp.quota
        Column {
            width: parent.width
            spacing: 14
            CardHeading {
                width: parent.width
                icon: "info"
                color: page.route
                title: page.tx.quotaTitle
            }
            Item {
                visible: page.rp.quotaState !== "data"
                width: parent.width
                height: visible ? 96 : 0
                QSpinner {
                    visible: page.rp.quotaState === "loading"
                    anchors.centerIn: parent
                    width: 24
                    height: 24
                    color: page.route
                    strokeWidth: 3
                }
                DeskButton {
                    objectName: "routeQuotaRetry"
                    visible: page.rp.quotaState === "failed"
                    anchors.centerIn: parent
                    icon: "refresh"
                    label: page.tx.retry
                    run: function () {
                        page.rp.retryStatus();
                    }
                }
            }
            Item {
                visible: page.rp.quotaState === "data"
                width: parent.width
                implicitHeight: Math.max(ring.height, quotaLines.implicitHeight)
                ProgressRing {
                    id: ring
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    size: 104
                    stroke: 10
                    value: page.rp.quota.fraction || 0
                    colors: page.rp.quota.ringTone === "route" ? [AppTheme.alpha(page.route, 0.5), page.route] : [page.tone(page.rp.quota.ringTone)]
                    Column {
                        QText {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: page.rp.quota.percent || ""
                            textStyle: AppTheme.text.titleMedium.withSize(20).withWeight(800).withHeight(1.2).withColor(page.colors.text)
                        }
                        QText {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: page.tx.used
                            textStyle: AppTheme.text.bodySmall.withSize(11).withColor(page.colors.textMuted)
                        }
                    }
                }
                Column {
                    id: quotaLines
                    anchors.left: ring.right
                    anchors.leftMargin: 16
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 6
                    QText {
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: page.rp.quota.usedLine || ""
                        textStyle: AppTheme.text.titleSmall.withSize(14).withWeight(600).withHeight(1.4).withColor(page.colors.text)
                    }
                    QText {
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: page.rp.quota.secondLine || ""
                        textStyle: AppTheme.text.bodySmall.withSize(12).withHeight(1.5).withColor(page.rp.quota.secondDanger ? page.colors.danger : page.colors.textSecondary)
                    }
                    QText {
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: page.rp.quota.thirdLine || ""
                        textStyle: AppTheme.text.bodySmall.withSize(12).withHeight(1.5).withColor(page.colors.textMuted)
                    }
                    DeskButton {
                        objectName: "routeBuyPack"
                        anchors.left: parent.left // the start side
                        visible: page.rp.quota.packShown === true
                        width: Math.min(implicitWidth, parent.width)
                        icon: "sparkle"
                        kind: page.rp.quota.packAccent ? DeskButtonKind.accent : DeskButtonKind.standard
                        color: page.rp.quota.packAccent ? page.route : undefined
                        label: page.rp.quota.packLabel || ""
                        busy: page.rp.purchaseBusy
                        run: function () {
                            buyDialog.open();
                        }
                    }
                }
            }
        }
    }
}
