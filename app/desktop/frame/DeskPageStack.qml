import QtQuick
import QtQuick.Window
import QtQuick.Templates as T
import Quelbor.Kit

// One branch's navigation stack of routed pages (maps of the router: page,
// args, location), shown with the drill-in transition: a deeper location
// pushes, a shallower one pops, another one replaces. The pages below the top
// stay alive, so going back finds them as they were left. While the stack is
// not shown (an inactive branch) pages change without animation. What is not
// shown (the pages below the top, every page of a stack not shown) gives its
// painted pictures back until it shows again.
T.StackView {
    id: view

    property var routeStack: []
    // The locations of the pages on the view, bottom to top.
    property var _shown: []
    readonly property string shownLocation: _shown.length > 0 ? _shown[_shown.length - 1] : ""

    readonly property DrillInTransitions drill: DrillInTransitions {
    }
    pushEnter: drill.pushEnter
    pushExit: drill.pushExit
    popEnter: drill.popEnter
    popExit: drill.popExit
    replaceEnter: drill.replaceEnter
    replaceExit: drill.replaceExit

    function _url(p) {
        return "qrc:/qt/qml/Quelbor/App/" + p.page;
    }

    function sync() {
        const wanted = (routeStack || []).filter(p => p && p.page);
        const locations = wanted.map(p => p.location);
        let common = 0;
        while (common < _shown.length && common < locations.length && _shown[common] === locations[common])
            ++common;
        if (common === _shown.length && common === locations.length)
            return;
        const op = visible && Window.window && Window.window.visible ? T.StackView.Transition : T.StackView.Immediate;
        if (locations.length === 0) {
            clear(T.StackView.Immediate);
        } else if (common === _shown.length) {
            // Deeper: the pages between come in unseen, the last one drills in.
            for (let i = common; i < wanted.length; ++i)
                push(_url(wanted[i]), wanted[i].args || {}, i === wanted.length - 1 ? op : T.StackView.Immediate);
        } else if (common === locations.length) {
            pop(get(common - 1), op);
        } else {
            // Another page at some depth: back to what both share, then on.
            let from = common;
            if (common === 0) {
                replace(null, _url(wanted[0]), wanted[0].args || {}, wanted.length === 1 ? op : T.StackView.Immediate);
                from = 1;
            } else {
                pop(get(common - 1), T.StackView.Immediate);
            }
            for (let i = from; i < wanted.length; ++i)
                push(_url(wanted[i]), wanted[i].args || {}, i === wanted.length - 1 ? op : T.StackView.Immediate);
        }
        _shown = locations;
        // The pages left below the top close what they opened.
        for (let i = 0; i < depth - 1; ++i)
            PagePopups.closeUnder(get(i, T.StackView.DontLoad));
        _keepPictures();
    }

    // The page coming in takes clicks at once; the pages going out take none.
    // (The stack tells it is busy before it names the page coming in.)
    onBusyChanged: {
        StackInput.moving(view, currentItem, busy);
        _keepPictures();
    }
    onCurrentItemChanged: StackInput.moving(view, currentItem, busy)

    // The top paints as soon as it is to be seen; a page that leaves lets go
    // once its transition has ended.
    function _keepPictures() {
        if (visible)
            PaintedContents.restore(currentItem);
        else
            PaintedContents.release(currentItem);
        if (!busy)
            for (let i = 0; i < depth - 1; ++i)
                PaintedContents.release(get(i, T.StackView.DontLoad));
    }

    onVisibleChanged: _keepPictures()
    onRouteStackChanged: sync()
    Component.onCompleted: sync()
}
