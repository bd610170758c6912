import QtQuick

GateLayout {
    kind: "blocked"
}
