#pragma once
// Finds what a rendered page lays out wrongly, from the items' own bounds:
// - an item that reaches past the window's sides (or, outside a scrolling
//   view, past its bottom);
// - siblings placed by a row, column, grid or layout that overlap;
// - a text that neither wraps nor elides but is wider than its box;
// - a Persian text laid out left to right (its first strong letter Latin);
// - a row (or a heading's box around one, or a text) narrower than the column
//   (or horizontal scroll) holding it that stands at its left edge: right to
//   left, it starts at the right.
// Items that draw outside their box on purpose (glows, backdrops) declare
// `property bool decorative: true`; the check skips them and their children.

#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>

#include <algorithm>

namespace quelbor::test {

namespace layout_detail {

inline QString describe(const QQuickItem* item) {
    QString name = QString::fromLatin1(item->metaObject()->className());
    name = name.section(QLatin1String("_QML"), 0, 0);
    if (!item->objectName().isEmpty())
        name += QLatin1Char('#') + item->objectName();
    QString path = name;
    for (auto* p = item->parentItem(); p; p = p->parentItem())
        if (!p->objectName().isEmpty()) {
            path = p->objectName() + QLatin1String(" > ") + path;
            break;
        }
    return path;
}

inline bool isArranger(const QQuickItem* item) {
    for (auto* mo = item->metaObject(); mo; mo = mo->superClass()) {
        const QByteArray n = mo->className();
        if (n == "QQuickBasePositioner" || n == "QQuickLayout")
            return true;
    }
    return false;
}

// What a scrolling view around an item lets it run past: 1 the bottom, 2 the sides.
enum Scroll { none = 0, vertical = 1, horizontal = 2 };

inline int scrollOf(const QQuickItem* item) {
    auto* p = item->parentItem();
    if (!p || !p->inherits("QQuickFlickable"))
        return none;
    int s = vertical;
    if (p->property("contentWidth").toReal() > p->width() + 1.0)
        s |= horizontal;
    return s;
}

inline bool shown(const QQuickItem* item) {
    return item->isVisible() && item->opacity() > 0.01 && item->width() > 0.5 && item->height() > 0.5;
}

inline QRectF clipOf(const QQuickItem* item, QRectF within) {
    for (auto* p = item->parentItem(); p; p = p->parentItem())
        if (p->clip())
            within &= p->mapRectToScene(QRectF(0, 0, p->width(), p->height()));
    return within;
}

// A text with Arabic-script letters whose paragraph direction comes out left
// to right: Qt takes it from the first strong letter, so "DNS هوشمند" would
// read backwards.
inline bool persianLaidOutLtr(const QString& text) {
    bool persian = false;
    for (const char32_t c : text.toUcs4())
        if (QChar::script(c) == QChar::Script_Arabic && QChar::isLetter(c)) {
            persian = true;
            break;
        }
    return persian && !text.isRightToLeft();
}

// A Persian text with a number in Western digits: a digit whose nearest
// letters (before and after it, past spaces and signs) are Arabic-script or
// none. Digits inside a Latin run ("F5", "Counter-Strike 2") are names, and so
// is a run with two dots or more (a version, an address).
inline bool westernDigitsInPersian(const QString& text) {
    const auto chars = text.toUcs4();
    const auto letterAt = [&](qsizetype from, int step) -> int { // 1 Arabic, 0 none, -1 other
        for (qsizetype i = from; i >= 0 && i < chars.size(); i += step) {
            const char32_t c = chars[i];
            if (QChar::isLetter(c))
                return QChar::script(c) == QChar::Script_Arabic ? 1 : -1;
        }
        return 0;
    };
    bool persian = false;
    for (const char32_t c : chars)
        persian |= QChar::script(c) == QChar::Script_Arabic && QChar::isLetter(c);
    if (!persian)
        return false;
    for (qsizetype i = 0; i < chars.size(); ++i) {
        if (chars[i] < U'0' || chars[i] > U'9')
            continue;
        qsizetype end = i;
        while (end + 1 < chars.size() && ((chars[end + 1] >= U'0' && chars[end + 1] <= U'9') ||
                                          chars[end + 1] == U'.' || chars[end + 1] == U','))
            ++end;
        const auto dots = std::count(chars.begin() + i, chars.begin() + end + 1, U'.');
        if (dots < 2 && letterAt(i - 1, -1) >= 0 && letterAt(end + 1, 1) >= 0)
            return true;
        i = end;
    }
    return false;
}

inline bool isA(const QQuickItem* item, const char* className) {
    return item && item->inherits(className);
}

// Right to left (as every picture is laid out), a Row, Flow, RowLayout or
// text (or an item around a row) that a Column or
// a horizontally flicking view places at x 0 and that is narrower than it
// reads from the wrong side: its items gather at the left.
inline bool isRow(const QQuickItem* item) {
    return isA(item, "QQuickRow") || isA(item, "QQuickFlow") || isA(item, "QQuickRowLayout");
}
// A row, or an item that only wraps one (a heading: a box around its row of
// title and trailing view).
inline bool rowLike(const QQuickItem* item) {
    if (isRow(item) || isA(item, "QQuickText"))
        return true;
    const auto kids = item->childItems();
    return kids.size() == 1 && isRow(kids.front()) && kids.front()->width() >= item->width() - 8.5 &&
           kids.front()->width() > 0;
}
inline bool rowAtTheLeft(const QQuickItem* item) {
    if (!rowLike(item))
        return false;
    const QQuickItem* holder = item->parentItem();
    if (!holder)
        return false;
    const bool inColumn = isA(holder, "QQuickColumn");
    const QQuickItem* flick = holder->parentItem();
    const bool inStrip = flick && flick->inherits("QQuickFlickable") &&
                         flick->property("contentItem").value<QQuickItem*>() == holder &&
                         flick->property("flickableDirection").toInt() == 1; // HorizontalFlick
    const qreal room = inStrip ? flick->width() : holder->width();
    // A text in a narrow stack (a figure over its unit, a label over its
    // handle) may stand at either side; in a column of a card or page it
    // starts at the right.
    if (isA(item, "QQuickText") && room < 120)
        return false;
    return (inColumn || inStrip) && item->x() < 1.0 && item->width() < room - 1.0;
}

// The first text under an item, to name a row in a fault.
inline QString firstText(const QQuickItem* item) {
    for (auto* c : item->childItems()) {
        if (c->inherits("QQuickText"))
            return c->property("text").toString().left(30);
        if (const QString t = firstText(c); !t.isEmpty())
            return t;
    }
    return {};
}

inline void walk(const QQuickItem* item, const QRectF& window, int scrolled, QStringList& faults) {
    if (!shown(item) || item->property("decorative").toBool())
        return;
    const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    const QRectF seen = clipOf(item, window);
    constexpr qreal slack = 1.0;
    if (!seen.isEmpty() && box.intersects(seen)) {
        if (!(scrolled & horizontal) &&
            (box.left() < seen.left() - slack || box.right() > seen.right() + slack))
            faults << QStringLiteral("%1 reaches past the sides (%2..%3 of %4..%5)")
                          .arg(describe(item))
                          .arg(box.left())
                          .arg(box.right())
                          .arg(seen.left())
                          .arg(seen.right());
        else if (!(scrolled & vertical) && box.bottom() > seen.bottom() + slack)
            faults << QStringLiteral("%1 reaches past the bottom (%2 of %3)")
                          .arg(describe(item))
                          .arg(box.bottom())
                          .arg(seen.bottom());
    }
    if (rowAtTheLeft(item))
        faults << QStringLiteral("%1 stands at the left of its column (%2 of %3 wide), right to left: %4")
                      .arg(describe(item))
                      .arg(item->width())
                      .arg(item->parentItem()->parentItem() &&
                                   item->parentItem()->parentItem()->inherits("QQuickFlickable")
                               ? item->parentItem()->parentItem()->width()
                               : item->parentItem()->width())
                      .arg(item->inherits("QQuickText") ? item->property("text").toString().left(30)
                                                        : firstText(item));
    if (item->inherits("QQuickText")) {
        const bool wraps = item->property("wrapMode").toInt() != 0;
        const bool elides = item->property("elide").toInt() != 0;
        const qreal content = item->property("contentWidth").toReal();
        if (!wraps && !elides && content > item->width() + slack)
            faults << QStringLiteral("%1 text is wider than its box (%2 > %3): %4")
                          .arg(describe(item))
                          .arg(content)
                          .arg(item->width())
                          .arg(item->property("text").toString().left(40));
        if (westernDigitsInPersian(item->property("text").toString()))
            faults << QStringLiteral("%1 Persian text with Western digits: %2")
                          .arg(describe(item))
                          .arg(item->property("text").toString().left(40));
        if (persianLaidOutLtr(item->property("text").toString()))
            faults << QStringLiteral("%1 Persian text laid out left to right: %2")
                          .arg(describe(item))
                          .arg(item->property("text").toString().left(40));
    }
    const auto children = item->childItems();
    if (isArranger(item)) {
        QList<QPair<const QQuickItem*, QRectF>> placed;
        for (auto* c : children)
            if (shown(c) && !c->property("decorative").toBool())
                placed.append({c, QRectF(c->x(), c->y(), c->width(), c->height())});
        for (qsizetype i = 0; i < placed.size(); ++i)
            for (qsizetype j = i + 1; j < placed.size(); ++j) {
                const QRectF both = placed[i].second & placed[j].second;
                if (both.width() > slack && both.height() > slack)
                    faults << QStringLiteral("%1 overlaps %2")
                                  .arg(describe(placed[i].first), describe(placed[j].first));
            }
    }
    for (auto* c : children)
        walk(c, window, scrolled | scrollOf(c), faults);
}

} // namespace layout_detail

// The layout faults of everything shown under `root`, one line each.
inline QStringList layoutFaults(const QQuickItem* root) {
    QStringList faults;
    if (!root || !root->window())
        return faults;
    const QRectF window(QPointF(0, 0), root->window()->size());
    layout_detail::walk(root, window, layout_detail::none, faults);
    faults.removeDuplicates();
    return faults;
}

} // namespace quelbor::test
