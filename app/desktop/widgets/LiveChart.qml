import QtQuick
import Quelbor.Kit
import Quelbor.Desk

// A smooth scrolling line chart of live series. Each change of the data replays
// a 700 ms reveal in which the newest sample slides in from the right; equal data
// does not. Under stillness each state shows at once.
//   series (list of [colour, [samples…]] pairs, oldest first), height (150, 100, 90, 70),
//   window (sample slots across the width; 60)
Item {
    id: root

    property var series: []
    property int window: 60

    implicitWidth: 300
    implicitHeight: 100

    ChartPainter {
        id: painter
        objectName: "chart"
        anchors.fill: parent
        series: root.series
        window: root.window
        gridColor: AppPaletteContext.colors.border
        revealDuration: Motion.of(700)
    }
}
