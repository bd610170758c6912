import QtQuick

GateLayout {
    kind: "maintenance"
}
