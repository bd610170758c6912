import QtQuick
import Quelbor.Kit
import Quelbor.Features

// The first-run introduction: four slides, skip and next.
Item {
    id: page
    objectName: "introScreen"

    readonly property var colors: AppPaletteContext.colors
    // The pager runs right to left: slide i sits at contentX = -(i + 1) × width.
    readonly property real pageFraction: pager.width > 0 ? -(pager.contentX + pager.width) / pager.width : 0
    readonly property int current: IntroModel.currentPage(pageFraction)
    readonly property bool isLast: current === 3
    property real clock: Motion.stillness ? 0.18 : 0

    function finish() {
        Intro.finishDetached();
    }
    function next() {
        if (isLast) {
            finish();
            return;
        }
        const target = -(current + 2) * pager.width;
        if (Motion.of(320) === 0)
            pager.contentX = target;
        else {
            slideTo.to = target;
            slideTo.restart();
        }
    }

    NumberAnimation on clock  {
        from: 0
        to: 1
        duration: 2600
        loops: Animation.Infinite
        running: !Motion.stillness && page.Seen.seen
    }
    NumberAnimation {
        id: slideTo
        target: pager
        property: "contentX"
        duration: Motion.of(320)
        easing.type: Easing.BezierSpline
        easing.bezierCurve: Motion.emphasized
    }

    Rectangle {
        anchors.fill: parent
        color: page.colors.background
    }

    QButton {
        id: skip
        objectName: "introSkip"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 12
        variant: "text"
        expand: false
        label: IntroModel.texts.skip
        opacity: page.isLast ? 0 : 1
        Behavior on opacity  {
            NumberAnimation {
                duration: Motion.of(200)
            }
        }
        run: page.isLast ? null : function () {
            page.finish();
        }
    }

    ListView {
        id: pager
        objectName: "introPager"
        anchors.top: skip.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: dots.top
        anchors.bottomMargin: 16
        LayoutMirroring.enabled: false
        LayoutMirroring.childrenInherit: false
        orientation: ListView.Horizontal
        layoutDirection: Qt.RightToLeft
        snapMode: ListView.SnapOneItem
        highlightRangeMode: ListView.StrictlyEnforceRange
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        model: IntroModel.slides
        // A resize (the frame settling its column) keeps the current slide in view.
        onWidthChanged: Qt.callLater(() => pager.positionViewAtIndex(pager.currentIndex, ListView.Beginning)) // qmllint disable type
        delegate: Item {
            // qmllint disable unqualified
            id: slide
            required property var modelData
            required property int index
            readonly property real d: index - page.pageFraction
            width: pager.width
            height: pager.height
            Column {
                width: Math.min(480, parent.width - 48)
                anchors.centerIn: parent
                spacing: 0
                IntroSceneView {
                    width: parent.width
                    scene: slide.modelData.scene
                    t: page.clock
                    active: Math.abs(slide.d) < 0.5
                    opacity: Math.max(0, Math.min(1, 1 - Math.abs(slide.d)))
                    transform: Translate {
                        x: Motion.stillness ? 0 : slide.d * 56
                    }
                }
                Item {
                    width: 1
                    height: 24
                }
                Column {
                    width: parent.width
                    spacing: 12
                    opacity: Math.max(0, Math.min(1, 1 - Math.abs(slide.d)))
                    transform: Translate {
                        x: Motion.stillness ? 0 : slide.d * -22
                    }
                    QText {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        textStyle: AppTheme.text.headlineSmall
                        text: slide.modelData.title
                    }
                    QText {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        textStyle: AppTheme.text.bodyMedium.withColor(page.colors.textSecondary).withHeight(1.7)
                        text: slide.modelData.body
                    }
                }
            }
            // qmllint enable unqualified
        }
    }

    Row {
        id: dots
        anchors.bottom: nextButton.top
        anchors.bottomMargin: 24
        anchors.horizontalCenter: parent.horizontalCenter
        Accessible.name: IntroModel.pagerLabel(page.current)
        Repeater {
            model: 4
            Item {
                // qmllint disable unqualified
                readonly property real w: IntroModel.dotWeight(page.pageFraction, model.index)
                width: 6 + 16 * w + 6
                height: 6
                Rectangle {
                    anchors.centerIn: parent
                    width: 6 + 16 * parent.w
                    height: 6
                    radius: 3
                    color: AppTheme.mix(page.colors.border, page.colors.brand, parent.w)
                }
                // qmllint enable unqualified
            }
        }
    }

    QButton {
        id: nextButton
        objectName: "introNext"
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(480, parent.width - 48)
        expand: false
        label: page.isLast ? IntroModel.texts.start : IntroModel.texts.next
        icon.name: page.isLast ? "arrow-back" : ""
        run: function () {
            page.next();
        }
    }
}
