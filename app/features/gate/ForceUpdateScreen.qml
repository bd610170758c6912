import QtQuick

GateLayout {
    kind: "update"
}
