import QtQuick

// A row with a fixed `gap`, children aligned at the top; each child takes its
// share of the width by its factor in `flex` (1 for children past the list).
// Children follow the reading direction (the first at the right in RTL).
//   flex (list of integers, one per child), gap
Item {
    id: root
    default property alias content: row.data
    property var flex: []
    property real gap: 12

    readonly property var _items: {
        const out = [];
        for (let i = 0; i < row.children.length; ++i)
            if (!(row.children[i] instanceof Repeater))
                out.push(row.children[i]);
        return out;
    }
    readonly property real _total: {
        let t = 0;
        for (let i = 0; i < _items.length; ++i)
            t += _factor(i);
        return t;
    }
    function _factor(i) {
        return i < flex.length ? flex[i] : 1;
    }

    implicitWidth: {
        let w = gap * Math.max(0, _items.length - 1);
        for (let i = 0; i < _items.length; ++i)
            w += _items[i].implicitWidth;
        return w;
    }
    implicitHeight: {
        let h = 0;
        for (let i = 0; i < _items.length; ++i)
            h = Math.max(h, _items[i].implicitHeight);
        return h;
    }

    on_ItemsChanged: {
        for (let i = 0; i < _items.length; ++i) {
            const k = i;
            _items[i].width = Qt.binding(() => root._total > 0 ? Math.max(0, root.width - root.gap * Math.max(0, root._items.length - 1)) * root._factor(k) / root._total : 0);
        }
    }

    Row {
        id: row
        width: root.width
        spacing: root.gap
    }
}
