import QtQml

// One choice of a QSegmented.
QtObject {
    property var value
    property string label: ""
    property string icon: ""
}
