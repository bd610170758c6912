// Every screen clicked through as a new user would: signed in with the demo
// account against the development service, each route is visited and every
// shown, enabled control on it is clicked once with the pointer at its centre.
// Before the click the control must have an accessible role and a name; after
// it a toggle changed once, exactly one action ran, whatever opened lies inside
// the window, its fields are drawn and take text (and draw it), Ctrl+K opens
// no palette beneath it, and Escape closes it. A page that opened a dialog or
// sheet is left once with it open: it must close and act no more. A text field
// on a page draws what is typed into it. Tab must reach every control, each
// stop scrolled into view with a ring a person can see, and Space or Enter act
// on it; no accessible control sits inside another of the same name. Any QML
// warning printed during the run fails it.
//
// With `live` the palette is changed in the middle of the run, by a click in
// the settings: every screen is then visited again, each desktop button drawn
// as the new palette asks, and the keyboard is tried after the command palette
// (a command run from it, then Ctrl+Enter toggles the connection).
//
// The layout, palette and window size come from the environment
// (CLICK_THROUGH=desktop|compact, dark|light, default|smallest, live, comma-separated;
// see click_through.cmake): the entries run side by side, each in a network
// namespace of its own.
//
// Not clicked, and why (compared by object name, else by accessible name):
//
//   | control                  | reason                                                     |
//   |--------------------------|------------------------------------------------------------|
//   | payButton (checkout)     | buys the plan with the demo wallet (billing_road pays)     |
//   | title bar window buttons | minimise/close take the window away (desk_x11 clicks them) |
//   | confirm buttons          | dialogs are only opened, typed into and closed with Escape: |
//   |                          | sign-out, revoke, new address never run (app_functional    |
//   |                          | signs out)                                                 |
//   | gate pages               | /maintenance, /blocked, /update show only on the service's |
//   |                          | word (startup_test)                                        |
#include "app/core/preferences.h"
#include "app/core/router.h"
#include "app/core/shared_preferences.h"
#include "app/desktop/widgets/desk_theme.h"
#include "app/features/dns/dns_engine.h"
#include "app/features/kestrivon/kestrivon.h"
#include "app/features/shell/desk_actions.h"
#include "app/features/shell/desk_shell.h"
#include "app/net/secure_store.h"
#include "app/net/session.h"
#include "app/platform/physical_keys.h"
#include "app/startup.h"
#include "app/ui_kit/kit_context.h"
#include "tests/support/child_process.h"
#include "tests/support/qt_test.h"
#include "tools/devservice/dev_service.h"

#include <QAccessible>
#include <QAnimationDriver>
#include <QElapsedTimer>
#include <QMetaMethod>
#include <QPointer>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <map>
#include <set>

namespace quelbor {
namespace {

using namespace std::chrono_literals;

// QML warnings of the whole run.
QStringList& qmlWarnings() {
    static QStringList list;
    return list;
}
QtMessageHandler previousHandler = nullptr;
void catchWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const bool qml =
        message.contains(QLatin1String(".qml")) ||
        (context.category && (QByteArray(context.category).startsWith("qt.qml") ||
                              QByteArray(context.category) == "js" || QByteArray(context.category) == "qml"));
    if (type >= QtWarningMsg && qml)
        qmlWarnings() << message;
    if (previousHandler)
        previousHandler(type, context, message);
}

// Counts how often the handlers and buttons of the window acted.
class ActionCounter : public QObject {
    Q_OBJECT
public:
    int total = 0;
    QList<QPointer<QObject>> who;
    void watch(QObject* o) {
        if (!o || watched.contains(o))
            return;
        const QMetaObject* m = o->metaObject();
        for (const char* sig :
             {"tapped(QEventPoint,Qt::MouseButton)", "clicked(QQuickMouseEvent*)", "clicked()"}) {
            const int i = m->indexOfSignal(sig);
            if (i < 0)
                continue;
            connect(o, m->method(i), this, metaObject()->method(metaObject()->indexOfSlot("hit()")));
            watched.insert(o);
            connect(o, &QObject::destroyed, this, [this, o] { watched.remove(o); });
            return;
        }
    }
public slots:
    void hit() {
        ++total;
        who << sender();
    }

private:
    QSet<QObject*> watched;
};

// Counts the changes of a control's value (checked, value, on, selected).
class ValueWatch : public QObject {
    Q_OBJECT
public:
    int changes = 0;
    void watch(QObject* o) {
        const QMetaObject* m = o->metaObject();
        for (const char* name : {"checked", "value", "on"}) {
            const int i = m->indexOfProperty(name);
            if (i < 0)
                continue;
            const QMetaProperty p = m->property(i);
            // A button's `checked` counts only when it is checkable.
            if (qstrcmp(name, "checked") == 0 && m->indexOfProperty("checkable") >= 0 &&
                !o->property("checkable").toBool())
                continue;
            if (p.hasNotifySignal() && p.typeId() == QMetaType::Bool) {
                connect(o, p.notifySignal(), this, metaObject()->method(metaObject()->indexOfSlot("hit()")));
                ++properties;
                object = o;
                property = name;
                initial = p.read(o).toBool();
                return;
            }
        }
    }
    bool now() const { return object && object->property(property).toBool(); }
    int properties = 0;
    QPointer<QObject> object;
    const char* property = nullptr;
    bool initial = false;
public slots:
    void hit() { ++changes; }
};

// Every animation of the application `factor` times slower than the clock,
// as on a machine so loaded that the frames come late: an entrance or a
// transition is still running when a click is aimed. Driven by its own timer.
class SlowAnimations : public QAnimationDriver {
public:
    explicit SlowAnimations(qreal factor)
        : factor(factor) {
        clock.start();
        ticks.setInterval(16);
        QObject::connect(&ticks, &QTimer::timeout, this, [this] { advance(); });
        install();
        ticks.start();
    }
    qint64 elapsed() const override { return qint64(clock.elapsed() / factor); }

private:
    qreal factor;
    QElapsedTimer clock;
    QTimer ticks;
};

bool interactiveRole(QAccessible::Role r) {
    switch (r) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::Link:
    case QAccessible::PageTab:
    case QAccessible::MenuItem:
    case QAccessible::EditableText:
    case QAccessible::ComboBox:
    case QAccessible::Slider:
    case QAccessible::SpinBox:
    case QAccessible::ListItem:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
        return true;
    default:
        return false;
    }
}

struct Combination {
    bool compact = false;
    bool dark = true;
    bool smallest = false;
    bool live = false; // the palette changed in the middle of the run
    QString name() const {
        return QString("%1/%2/%3%4")
            .arg(compact ? "compact" : "desktop", dark ? "dark" : "light", smallest ? "smallest" : "default",
                 live ? "/live" : "");
    }
};

Combination fromEnvironment() {
    Combination c;
    for (const QString& word : qEnvironmentVariable("CLICK_THROUGH").split(',', Qt::SkipEmptyParts)) {
        if (word == "compact")
            c.compact = true;
        else if (word == "light")
            c.dark = false;
        else if (word == "smallest")
            c.smallest = true;
        else if (word == "live")
            c.live = true;
    }
    return c;
}

// Routes visited first; the ones with an id are found by clicking (a ticket, an invoice, a checkout).
const QStringList firstRoutes{
    "/home",
    "/route",
    "/services",
    "/services/filters",
    "/subscription",
    "/subscription/invoices",
    "/subscription/wallet",
    "/account",
    "/account/devices",
    "/account/addresses",
    "/account/consoles",
    "/account/logs",
    "/account/profile",
    "/account/notifications",
    "/account/tickets",
    "/account/assistant",
    "/account/kestrivon",
    "/account/kestrivon/apps",
    "/account/referral",
    "/account/settings",
};
const QStringList skippedNames{"payButton", "titleMinimize", "titleClose", "titleMaximize", "confirmButton"};
// Faults this test found that are not mended yet, each listed by what its line
// holds; printed, not failed on. Read in review; remove a line once mended.
const QStringList knownFaults{};

class ClickThrough : public ::testing::Test {
protected:
    void SetUp() override {
        previousHandler = qInstallMessageHandler(catchWarnings);
        combination = fromEnvironment();
        // By hand, the animations slowed: CLICK_THROUGH_SLOW=6
        if (const qreal slow = qEnvironmentVariable("CLICK_THROUGH_SLOW").toDouble(); slow > 1)
            slowAnimations = std::make_unique<SlowAnimations>(slow);
        if (combination.compact)
            qputenv("QUELBOR_COMPACT", "1");
        ASSERT_TRUE(dir.isValid());
        qputenv("XDG_DATA_HOME", dir.filePath("data").toLocal8Bit());
        QString problem;
        const QString base = test::startDevService(service, QUELBOR_DEVCA_SCRIPT, QUELBOR_DEVSERVICE_BIN,
                                                   dir.filePath("ca"), &problem);
        ASSERT_FALSE(base.isEmpty()) << problem.toStdString();
        auto prefs = SharedPreferences::inMemory();
        prefs->setString(prefkey::themeMode, combination.dark ? "dark" : "light");
        startup.preferences = prefs;
        startup.secureStore = secure;
        startup.clientSettings.baseUrl = base;
        startup.clientSettings.extraTrust = QSslCertificate::fromPath(dir.filePath("ca/ca.pem"), QSsl::Pem);
        test::await(startup.run({"quelbor_dns"}));
        ASSERT_TRUE(startup.root());
        window = startup.root()->window();
        ASSERT_TRUE(window);
        const QSize size = combination.smallest ? QSize(880, 600) : QSize(1100, 720);
        window->resize(size);
        test::spinUntil([&] { return window->size() == size; }, 3000ms);
        router = &startup.scope().read(routerProvider);
    }
    void TearDown() override {
        service.process.kill();
        service.process.waitForFinished(5000);
        qInstallMessageHandler(previousHandler);
    }

    // --- the tree -----------------------------------------------------------
    static bool shownItem(QQuickItem* i) { return i->isVisible() && i->opacity() > 0.01; }
    QQuickItem* find(const QString& name, QQuickItem* in = nullptr) {
        for (QQuickItem* child : (in ? in : window->contentItem())->childItems()) {
            if (!shownItem(child))
                continue;
            if (child->objectName() == name)
                return child;
            if (QQuickItem* hit = find(name, child))
                return hit;
        }
        return nullptr;
    }
    template <class F> void walk(QQuickItem* in, const F& f) {
        for (QQuickItem* child : in->childItems()) {
            if (!shownItem(child))
                continue;
            f(child);
            walk(child, f);
        }
    }
    // Open pop-ups of the window (dialogs, sheets, menus, tooltips).
    using Popups = QList<QPointer<QObject>>;
    Popups openPopups() {
        Popups out;
        std::function<void(QQuickItem*)> each = [&](QQuickItem* item) {
            for (QObject* o : item->children())
                if (o->inherits("QQuickPopup") && QQmlProperty::read(o, "visible").toBool() &&
                    !out.contains(o))
                    out << o;
            for (QQuickItem* c : item->childItems())
                each(c);
        };
        each(window->contentItem());
        return out;
    }
    static QQuickItem* popupItem(QObject* popup) {
        auto* content = qvariant_cast<QQuickItem*>(QQmlProperty::read(popup, "contentItem"));
        return content ? content->parentItem() : nullptr;
    }
    static QString describe(QQuickItem* item, bool withPlace = true) {
        if (!item)
            return "(gone)";
        QString text;
        std::function<void(QQuickItem*)> texts = [&](QQuickItem* i) {
            const QString t = QQmlProperty::read(i, "text").toString();
            if (!t.isEmpty() && text.size() < 40)
                text += (text.isEmpty() ? "" : " ") + t.left(30);
            for (QQuickItem* c : i->childItems())
                texts(c);
        };
        texts(item);
        const QPointF c = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        if (item->inherits("QQuickMouseArea"))
            for (QQuickItem* p = item->parentItem(); p && text.size() < 80; p = p->parentItem())
                text += QString("<%1>").arg(
                    QString::fromLatin1(p->metaObject()->className()).section("_QML", 0, 0));
        if (!withPlace)
            return QString("%1 '%2' \"%3\"")
                .arg(QString::fromLatin1(item->metaObject()->className()).section("_QML", 0, 0),
                     item->objectName(), text);
        return QString("%1 '%2' \"%3\" at %4,%5")
            .arg(QString::fromLatin1(item->metaObject()->className()).section("_QML", 0, 0),
                 item->objectName(), text)
            .arg(int(c.x()))
            .arg(int(c.y()));
    }

    // The page of the route shown now: the top of the active branch's stack.
    QQuickItem* page() {
        for (int b = 0; b < 5; ++b) {
            QQuickItem* stack = find(QStringLiteral("deskPageStack-%1").arg(b));
            if (!stack)
                continue;
            QQuickItem* branch = stack;
            while (branch && !branch->objectName().startsWith("desk-branch-"))
                branch = branch->parentItem();
            if (branch && !branch->isEnabled())
                continue;
            if (auto* top = qvariant_cast<QQuickItem*>(QQmlProperty::read(stack, "currentItem")))
                return top;
        }
        return nullptr;
    }

    // Controls under `root`: buttons, the items of enabled tap handlers and mouse areas, fields.
    QList<QPointer<QQuickItem>> controls(QQuickItem* root) {
        QList<QPointer<QQuickItem>> out;
        auto add = [&](QQuickItem* i) {
            if (i && i->isEnabled() && !out.contains(i))
                out << i;
        };
        walk(root, [&](QQuickItem* i) {
            if (i->inherits("QQuickAbstractButton") || i->inherits("QQuickTextInput") ||
                i->inherits("QQuickTextEdit")) {
                if (i->inherits("QQuickTextEdit") && QQmlProperty::read(i, "readOnly").toBool())
                    return;
                if (i->inherits("QQuickTextInput") && QQmlProperty::read(i, "readOnly").toBool())
                    return;
                add(i);
                return;
            }
            // A mouse area that takes no button only shapes the cursor or takes the wheel.
            // (A mouse area's own `enabled` is not the item's.)
            if (i->inherits("QQuickMouseArea") && i->isEnabled() &&
                QQmlProperty::read(i, "enabled").toBool() &&
                QQmlProperty::read(i, "acceptedButtons").toInt() != 0)
                add(i);
            for (QObject* o : i->children())
                if (o->inherits("QQuickTapHandler") && QQmlProperty::read(o, "enabled").toBool())
                    add(i);
        });
        return out;
    }
    // The item that speaks for a control: itself or the nearest of its three
    // nearest ancestors of the same size that has an interactive role.
    QQuickItem* speaker(QQuickItem* control) {
        QQuickItem* i = control;
        for (int up = 0; i && up < 4; ++up, i = i->parentItem()) {
            QAccessibleInterface* ai = QAccessible::queryAccessibleInterface(i);
            if (ai && interactiveRole(ai->role()))
                return i;
        }
        return nullptr;
    }
    // A control inside the text box of another (the text input of a field) speaks through it.
    bool inField(QQuickItem* i) {
        for (QQuickItem* p = i->parentItem(); p; p = p->parentItem())
            if (p->inherits("QQuickTextInput") || p->inherits("QQuickTextEdit"))
                return true;
        return false;
    }
    QQuickItem* scroller(QQuickItem* i) {
        for (QQuickItem* p = i->parentItem(); p; p = p->parentItem())
            if (p->inherits("QQuickFlickable") && !p->inherits("QQuickListView") &&
                QQmlProperty::read(p, "interactive").toBool())
                return p;
        return nullptr;
    }
    // What of the window the item can be seen in: the window cut by every
    // clipping item around it.
    QRectF shownArea(QQuickItem* item) {
        QRectF r(0, 0, window->width(), window->height());
        for (QQuickItem* p = item->parentItem(); p; p = p->parentItem())
            if (p->clip())
                r &= p->mapRectToScene(QRectF(0, 0, p->width(), p->height()));
        return r;
    }
    // Scrolls the item's list, as a user does, until its centre is shown
    // (inside the window and every clipping item around it); false when it
    // cannot be.
    bool bringIntoView(QQuickItem* item) {
        const auto shown = [&] {
            const QPointF c = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
            return item->width() > 0 && item->height() > 0 &&
                   shownArea(item).adjusted(8, 8, -8, -8).contains(c);
        };
        if (QQuickItem* flick = scroller(item); flick && !shown()) {
            const QRectF area = shownArea(item);
            const QPointF c = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
            const qreal contentY = QQmlProperty::read(flick, "contentY").toReal();
            const qreal maxY =
                std::max<qreal>(0, QQmlProperty::read(flick, "contentHeight").toReal() - flick->height());
            QQmlProperty::write(flick, "contentY",
                                std::clamp<qreal>(contentY + c.y() - area.center().y(), 0, maxY));
            test::spinFor(30ms);
        }
        return shown();
    }
    // --- what is drawn --------------------------------------------------------
    // The window as drawn once every change so far has reached the screen.
    QImage frame() {
        int frames = 0;
        const auto counted = QObject::connect(window, &QQuickWindow::frameSwapped, [&] { ++frames; });
        window->update();
        test::spinUntil([&] { return frames >= 1; }, 300ms);
        QObject::disconnect(counted);
        return window->grabWindow();
    }
    // How many pixels of `area` (window coordinates) differ clearly between two
    // frames, counted in logical pixels.
    int changedPixels(const QImage& a, const QImage& b, const QRectF& area) const {
        const qreal dpr = window->width() > 0 ? qreal(a.width()) / window->width() : 1;
        const QRect r =
            QRectF(area.x() * dpr, area.y() * dpr, area.width() * dpr, area.height() * dpr).toAlignedRect() &
            a.rect() & b.rect();
        if (r.isEmpty() || a.format() != b.format())
            return 0;
        const QImage pa = a.convertToFormat(QImage::Format_RGB32),
                     pb = b.convertToFormat(QImage::Format_RGB32);
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y) {
            const auto* la = reinterpret_cast<const QRgb*>(pa.constScanLine(y));
            const auto* lb = reinterpret_cast<const QRgb*>(pb.constScanLine(y));
            for (int x = r.left(); x <= r.right(); ++x)
                n += std::max({std::abs(qRed(la[x]) - qRed(lb[x])), std::abs(qGreen(la[x]) - qGreen(lb[x])),
                               std::abs(qBlue(la[x]) - qBlue(lb[x]))}) >= 64;
        }
        return int(n / (dpr * dpr));
    }
    // The part of the item that can be seen, grown by `margin` on each side.
    QRectF seenBox(QQuickItem* item, qreal margin = 0) {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()))
                   .adjusted(-margin, -margin, margin, margin) &
               shownArea(item);
    }
    // Text typed into the focused field is drawn: its pixels change where the
    // text goes (the caret hidden, the placeholder already gone). The field is
    // given back its text by the keyboard.
    void expectTypedTextDrawn(const QString& where, QQuickItem* f) {
        if (!f || !f->hasActiveFocus())
            return;
        const QString before = QQmlProperty::read(f, "text").toString();
        typeKeys(QStringLiteral("ب"));
        test::spinFor(20ms);
        QQmlProperty::write(f, "cursorVisible", false);
        const QImage was = frame();
        const QString typedFirst = QQmlProperty::read(f, "text").toString();
        typeKeys(QStringLiteral("سلام Wi 12"));
        test::spinFor(20ms);
        QQmlProperty::write(f, "cursorVisible", false);
        const QImage now = frame();
        if (QQmlProperty::read(f, "text").toString() != typedFirst &&
            changedPixels(was, now, seenBox(f)) < 20)
            fault(where, "the text typed into it is not drawn");
        for (const auto key : {Qt::Key_A, Qt::Key_Backspace})
            QTest::keyClick(window, key, key == Qt::Key_A ? Qt::ControlModifier : Qt::NoModifier);
        typeKeys(before);
        test::spinFor(20ms);
    }
    // Ctrl+K while a modal dialog or sheet is up opens no palette beneath it.
    void expectNoPaletteOver(const QString& where, QObject* popup) {
        if (!popup || !QQmlProperty::read(popup, "modal").toBool() ||
            !QQmlProperty::read(popup, "visible").toBool())
            return;
        ctrlK();
        test::spinFor(60ms);
        if (find("commandPalette")) {
            fault(where, "Ctrl+K opened the command palette beneath what is open");
            startup.scope().read(deskShellProvider).paletteClosed();
            test::spinFor(250ms);
        }
    }
    QPoint centre(QQuickItem* item) {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }
    // Where a control stands on its page: its centre in the page's own
    // coordinates (the page's entrance, which scales the whole page, does
    // not count), or in the window's for what lies outside the page.
    QPointF place(QQuickItem* item) {
        const QPointF mid(item->width() / 2, item->height() / 2);
        QQuickItem* top = page();
        return top && top->isAncestorOf(item) ? item->mapToItem(top, mid) : item->mapToScene(mid);
    }
    // Aims as a user does: at a control once it has stopped moving on its
    // page (after the connection changes, the hero's figures grow for a moment
    // and push its buttons down; a click aimed before lands where the button was).
    // Two frames are asked for and waited on, so a window that draws late
    // (a loaded machine) is not taken for one where nothing moves.
    void waitStill(const QPointer<QQuickItem>& item) {
        for (int n = 0; n < 50 && item; ++n) {
            const QPointF before = place(item);
            int frames = 0;
            const auto counted = QObject::connect(window, &QQuickWindow::frameSwapped, [&] { ++frames; });
            for (int wanted = 1; wanted <= 2 && item; ++wanted) {
                window->update();
                test::spinUntil([&] { return frames >= wanted; }, 3000ms);
            }
            QObject::disconnect(counted);
            if (!item || frames < 2 || place(item) == before)
                return;
        }
    }
    // The screen has come to rest: its stack is not between two pages, every
    // entrance on the page has run, and no pop-up is still coming or going
    // (one closing keeps the window's overlay over the page).
    bool atRest() {
        QQuickItem* top = page();
        if (!top)
            return false;
        for (QQuickItem* p = top->parentItem(); p; p = p->parentItem())
            if (p->inherits("QQuickStackView") && QQmlProperty::read(p, "busy").toBool())
                return false;
        bool entered = true;
        walk(top, [&](QQuickItem* i) {
            if (entered && QByteArray(i->metaObject()->className()).startsWith("QEntrance_QML"))
                entered = QQmlProperty::read(i, "progress").toReal() >= 1;
        });
        if (!entered)
            return false;
        for (const QPointer<QObject>& p : openPopups())
            if (p && !QQmlProperty::read(p, "opened").toBool())
                return false;
        return true;
    }
    void ctrlDigit(int index) {
        static const QStringList digits{"۱", "۲", "۳", "۴", "۵"};
        for (const auto type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            auto event = keys::physicalKeyEvent(type, usage::digit1 + index, Qt::ControlModifier,
                                                Qt::Key_unknown, digits[index]);
            QCoreApplication::sendEvent(window, event.get());
        }
    }
    bool settle(const QString& location) {
        const bool ok = test::spinUntil([&] { return router->location() == location && page(); }, 8000ms);
        if (ok)
            test::spinUntil([&] { return atRest(); }, 8000ms);
        return ok;
    }
    void go(const QString& location) {
        for (const QPointer<QObject>& p : openPopups())
            if (p)
                QMetaObject::invokeMethod(p, "close");
        router->go(location);
    }
    void fault(const QString& where, const QString& what) {
        const QString line = where + ": " + what;
        if (!faults.contains(line))
            faults << line;
    }
    bool skipped(QQuickItem* c, QQuickItem* s) {
        for (QQuickItem* i : {c, s})
            if (i && skippedNames.contains(i->objectName()))
                return true;
        return false;
    }

    // The item drawn on top at a point of the window (the one a click meets first).
    QQuickItem* topmostAt(QPoint at, QQuickItem* in = nullptr) {
        in = in ? in : window->contentItem();
        QList<QQuickItem*> kids = in->childItems();
        std::stable_sort(kids.begin(), kids.end(),
                         [](QQuickItem* a, QQuickItem* b) { return a->z() < b->z(); });
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
            QQuickItem* c = *it;
            if (!shownItem(c))
                continue;
            if (QQuickItem* deeper = topmostAt(at, c))
                return deeper;
            if (c->contains(c->mapFromScene(at)) && c->acceptedMouseButtons() != Qt::NoButton)
                return c;
        }
        return nullptr;
    }
    // Counts the actions of the control, its ancestors and everything under it.
    void watchAround(QQuickItem* control) {
        if (!control)
            return;
        auto both = [&](QQuickItem* i) {
            counter.watch(i);
            for (QObject* o : i->children())
                counter.watch(o);
        };
        for (QQuickItem* p = control; p; p = p->parentItem())
            both(p);
        walk(control, both);
    }

    // --- what a click opened ------------------------------------------------
    void checkPopup(const QString& where, QObject* popup) {
        QQuickItem* item = popupItem(popup);
        const QString kind = QString::fromLatin1(popup->metaObject()->className()).section("_QML", 0, 0);
        if (!item) {
            fault(where, kind + " has no item");
            return;
        }
        const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        if (r.width() < 1 || r.height() < 1)
            fault(where, QString("%1 opened at %2x%3").arg(kind).arg(r.width()).arg(r.height()));
        if (r.left() < -0.5 || r.top() < -0.5 || r.right() > window->width() + 0.5 ||
            r.bottom() > window->height() + 0.5)
            fault(where, QString("%1 lies outside the window: %2,%3 %4x%5")
                             .arg(kind)
                             .arg(r.x())
                             .arg(r.y())
                             .arg(r.width())
                             .arg(r.height()));
        if (kind.contains("ToolTip"))
            return;
        // Its fields are drawn and take text.
        QList<QQuickItem*> fields;
        walk(item, [&](QQuickItem* i) {
            if ((i->inherits("QQuickTextInput") || i->inherits("QQuickTextEdit")) &&
                !QQmlProperty::read(i, "readOnly").toBool())
                fields << i;
        });
        for (QQuickItem* f : fields) {
            const QRectF fr = f->mapRectToScene(QRectF(0, 0, f->width(), f->height()));
            QQuickItem* box = f;
            for (QQuickItem* p = f->parentItem(); p && p != item; p = p->parentItem())
                if (p->inherits("QQuickTextField") || p->inherits("QQuickTextArea"))
                    box = p;
            if (fr.height() < 8 || box->height() < 8) {
                fault(where, QString("a field in %1 is %2 px high")
                                 .arg(kind)
                                 .arg(std::min(fr.height(), box->height())));
                continue;
            }
            QTest::mouseClick(window, Qt::LeftButton, {}, fr.center().toPoint());
            const QString before = QQmlProperty::read(f, "text").toString();
            QTest::sendKeyEvent(QTest::Click, window, Qt::Key_unknown, QStringLiteral("ب"), Qt::NoModifier);
            test::spinFor(20ms);
            if (QQmlProperty::read(f, "text").toString() == before)
                fault(where, "a field in " + kind + " takes no typed text");
            else
                expectTypedTextDrawn(where + " a field in " + kind, f);
        }
    }
    // Waits until each of these pop-ups has run its entrance (or is gone), however
    // late a loaded machine draws it.
    void waitOpened(const Popups& popups) {
        test::spinUntil(
            [&] {
                for (const QPointer<QObject>& p : popups)
                    if (p && QQmlProperty::read(p, "visible").toBool() &&
                        !QQmlProperty::read(p, "opened").toBool())
                        return false;
                return true;
            },
            3000ms);
    }
    // Closes a pop-up and waits until its closing has run.
    void closeAndWait(const QPointer<QObject>& popup) {
        if (!popup)
            return;
        QMetaObject::invokeMethod(popup, "close");
        test::spinUntil([&] { return !popup || !QQmlProperty::read(popup, "visible").toBool(); }, 3000ms);
    }
    bool closesOnEscape(QPointer<QObject> popup) {
        QTest::keyClick(window, Qt::Key_Escape);
        return test::spinUntil([&] { return !popup || !QQmlProperty::read(popup, "visible").toBool(); },
                               3000ms);
    }

    // One click on one control, and what it did.
    void clickOnce(const QString& route, QPointer<QQuickItem> control, QPointer<QQuickItem> who) {
        const QString where = route + " " + describe(who ? who : control);
        if (qEnvironmentVariableIsSet("CLICK_THROUGH_VERBOSE"))
            std::cout << "click " << where.toStdString() << std::endl;
        const bool isField = control->inherits("QQuickTextInput") || control->inherits("QQuickTextEdit");
        const Popups before = openPopups();
        ValueWatch values;
        values.watch(who ? who : control);
        if (!values.properties && who && who != control)
            values.watch(control);
        // A toggle: a switch, a check box, a row with a switch.
        QAccessibleInterface* ai = QAccessible::queryAccessibleInterface(who ? who.data() : control.data());
        const bool toggle =
            values.properties > 0 &&
            (qstrcmp(values.property, "value") != 0 ||
             (ai && (ai->role() == QAccessible::CheckBox || ai->role() == QAccessible::RadioButton)));
        watchAround(control);
        const int hitsBefore = counter.total;
        counter.who.clear();
        waitStill(control);
        if (!control)
            return;
        // What it stood still at may be out of sight (the hero's figures grew
        // in and pushed the button under the window's edge): scrolled to, as a
        // user would.
        if (bringIntoView(control))
            waitStill(control);
        if (!control)
            return;
        QPoint at;
        QPointF aimed;
        // The pointer is brought over the control, then pressed. Bringing it
        // lets the window draw, and what was still moving moves on: then it is
        // aimed again, as a user's eye follows the control. It is pressed only
        // where it stands in sight: the connection may change state while the
        // pointer comes (the hero's figures grow in and push the button under
        // the window's edge), and then it is scrolled to again.
        const auto aim = [&] {
            for (int n = 0; n < 10 && control; ++n) {
                at = centre(control);
                aimed = place(control);
                QTest::mouseMove(window, at);
                if (!control)
                    return;
                const bool still = centre(control) == at && place(control) == aimed;
                if (still && bringIntoView(control) && centre(control) == at)
                    return;
                if (!still)
                    waitStill(control);
                if (control)
                    bringIntoView(control);
            }
        };
        aim();
        if (!control)
            return;
        QTest::mouseClick(window, Qt::LeftButton, {}, at);
        test::spinFor(40ms);
        // The control moved under the click and nothing ran (the connection
        // changed state at that moment and the hero's figures came in): once it
        // stands still, the click is made again where it is now.
        if (control && counter.total == hitsBefore && values.changes == 0 &&
            (place(control) != aimed || centre(control) != at)) {
            waitStill(control);
            if (!control)
                return;
            bringIntoView(control); // pushed out of sight: scrolled back, as a user would
            aim();
            if (!control)
                return;
            QTest::mouseClick(window, Qt::LeftButton, {}, at);
            test::spinFor(40ms);
        }
        if (isField && control)
            expectTypedTextDrawn(where, control);
        if (toggle) {
            // Changed once: it ends other than it began (a double flip ends where it began).
            test::spinUntil([&] { return values.changes > 0 || router->location() != route; }, 1500ms);
            test::spinFor(120ms); // a second flip comes at once
            if (router->location() == route && values.object && values.now() == values.initial)
                fault(
                    where,
                    QString("its value changed %1 times on one click and is as it was").arg(values.changes));
        }
        const int hits = counter.total - hitsBefore;
        if (hits > 1) {
            QStringList names;
            for (const auto& w : counter.who)
                names << (w ? QString::fromLatin1(w->metaObject()->className()) : "?");
            fault(where, QString("one click ran %1 actions (%2)").arg(hits).arg(names.join(", ")));
        } else if (hits == 0 && !isField && values.changes == 0) {
            fault(where,
                  "the click reached no action (on top there: " + describe(topmostAt(at), false) + ")");
        }
        // What opened.
        Popups opened;
        test::spinFor(30ms);
        for (const QPointer<QObject>& p : openPopups())
            if (!before.contains(p))
                opened << p;
        const qreal firstHeight =
            opened.isEmpty() ? 0 : (popupItem(opened[0]) ? popupItem(opened[0])->height() : 0);
        waitOpened(opened);
        for (const QPointer<QObject>& p : opened)
            if (p) {
                checkPopup(where, p);
                if (!p->inherits("QQuickToolTip") && !p->inherits("QQuickMenu"))
                    expectNoPaletteOver(where, p);
            }
        if (!opened.isEmpty() && opened[0] && popupItem(opened[0]) &&
            popupItem(opened[0])->height() > firstHeight + 1 && !opened[0]->inherits("QQuickToolTip"))
            fault(where, QString("what opened grew from %1 to %2 px after it was shown")
                             .arg(firstHeight)
                             .arg(popupItem(opened[0])->height()));
        // A menu's entries, one by one, each from the menu opened again.
        for (const QPointer<QObject>& p : opened) {
            if (!p || (!p->inherits("QQuickMenu") && !p->objectName().contains("enu")))
                continue;
            const auto entries = controls(popupItem(p));
            for (int e = 0; e < entries.size(); ++e) {
                if (!p)
                    break;
                if (!QQmlProperty::read(p, "visible").toBool()) {
                    if (!control || router->location() != route)
                        break;
                    QTest::mouseClick(window, Qt::LeftButton, {}, centre(control));
                    test::spinUntil([&] { return QQmlProperty::read(p, "visible").toBool(); }, 2000ms);
                    waitOpened({p});
                }
                QQuickItem* entry = entries[e];
                if (!entry || !shownItem(entry) || skipped(entry, speaker(entry)) || !p)
                    continue;
                checkSpeaker(route, entry);
                const Popups was = openPopups();
                QTest::mouseClick(window, Qt::LeftButton, {}, centre(entry));
                test::spinFor(300ms);
                Popups fromEntry;
                for (const QPointer<QObject>& q : openPopups())
                    if (q && !was.contains(q))
                        fromEntry << q;
                waitOpened(fromEntry);
                for (const QPointer<QObject>& q : fromEntry)
                    if (q) {
                        checkPopup(route + " " + describe(entry), q);
                        if (!closesOnEscape(q))
                            fault(route + " " + describe(entry), "Escape does not close what opened");
                    }
            }
        }
        // A dialog or sheet stays open while its page is left once.
        for (const QPointer<QObject>& p : opened) {
            if (!p || p->inherits("QQuickToolTip") || p->inherits("QQuickMenu") ||
                router->location() != route)
                continue;
            if (!leftWithOpen.contains(route) && QQmlProperty::read(p, "modal").toBool()) {
                leftWithOpen.insert(route);
                const int branch = route.startsWith("/home") ? 1 : 0;
                ctrlDigit(branch);
                test::spinUntil([&] { return router->location() != route; }, 3000ms);
                // Gone once its closing has run (however late the frames come).
                if (!test::spinUntil([&] { return !p || !QQmlProperty::read(p, "visible").toBool(); },
                                     5000ms)) {
                    // Its buttons would still act (a confirm would revoke or sign out): not clicked.
                    fault(where, "what it opened stays open after its page was left, its buttons live");
                    if (p)
                        QMetaObject::invokeMethod(p, "close");
                }
                go(route);
                settle(route);
                continue;
            }
            if (p && QQmlProperty::read(p, "visible").toBool() && !closesOnEscape(p))
                fault(where, "Escape does not close what opened");
        }
        for (const QPointer<QObject>& p : openPopups())
            if (p && !before.contains(p) && !p->inherits("QQuickToolTip"))
                closeAndWait(p);
        // A toggle is put back as it was.
        if (toggle && values.object && values.now() != values.initial && router->location() == route &&
            control) {
            QTest::mouseClick(window, Qt::LeftButton, {}, centre(control));
            test::spinFor(300ms);
        }
        if (router->location() != route) {
            if (!visited.contains(router->location()) && !queue.contains(router->location()) &&
                router->location().contains(QRegularExpression("/[0-9]+$|\\?plan=")))
                queue << router->location();
            go(route);
            settle(route);
        }
    }
    void checkSpeaker(const QString& route, QQuickItem* control) {
        QQuickItem* who = speaker(control);
        if (!who) {
            fault(route + " " + describe(control), "no accessible role");
            return;
        }
        QAccessibleInterface* ai = QAccessible::queryAccessibleInterface(who);
        const QString name = ai->text(QAccessible::Name).trimmed();
        if (name.isEmpty() && ai->role() != QAccessible::EditableText)
            fault(route + " " + describe(who), "no accessible name");
        // One control, one accessible object: a row read as a check box
        // holding a check box of its own name is two.
        for (QQuickItem* p = who->parentItem(); p && !name.isEmpty(); p = p->parentItem()) {
            QAccessibleInterface* outer = QAccessible::queryAccessibleInterface(p);
            if (outer && interactiveRole(outer->role()) && outer->text(QAccessible::Name).trimmed() == name &&
                !outer->state().invisible) {
                fault(route + " " + describe(who), "sits inside an accessible control of the same name");
                break;
            }
        }
    }
    // After a live change of palette: every shown desktop button is drawn as
    // the palette in force asks (fill, border, label).
    kit::KitContext* kitContext() {
        QQuickItem* any = find("deskTitleBar");
        return any ? kit::KitContext::of(qmlEngine(any)) : nullptr;
    }
    void checkButtonColours(const QString& route) {
        kit::KitContext* kit = kitContext();
        if (!kit)
            return;
        const kit::AppThemeData theme = kit->theme();
        const desk::DeskLook look = desk::DeskLook::of(theme.isDark);
        const auto hex = [](const QVariant& c) { return c.value<QColor>().name(QColor::HexArgb); };
        walk(window->contentItem(), [&](QQuickItem* b) {
            if (!QString::fromLatin1(b->metaObject()->className()).startsWith("DeskButton_QML"))
                return;
            QQuickItem *fill = nullptr, *label = nullptr;
            walk(b, [&](QQuickItem* i) {
                if (i->objectName() == "fill")
                    fill = i;
                else if (i->objectName() == "label")
                    label = i;
            });
            if (!fill)
                return;
            const QVariant color = b->property("color");
            const desk::DeskButtonLook want = desk::deskButtonLook(
                desk::deskButtonKindOf(b->property("kind").toString()), b->property("active").toBool(),
                b->property("hovered").toBool(), b->property("pressed").toBool(),
                color.isValid() && !color.isNull() ? color.value<QColor>() : QColor(), theme.colors(), look);
            const QString where = route + " " + describe(b);
            if (hex(fill->property("color")) != want.fill.name(QColor::HexArgb))
                fault(where, "after the palette changed its fill is " + hex(fill->property("color")) +
                                 ", the palette asks " + want.fill.name(QColor::HexArgb));
            if (label && hex(label->property("color")) != want.content.name(QColor::HexArgb))
                fault(where, "after the palette changed its label is " + hex(label->property("color")) +
                                 ", the palette asks " + want.content.name(QColor::HexArgb));
        });
    }

    // Tab from the start of the page: every control is reached, and Space or Enter acts on it.
    void keyboard(const QString& route, const QList<QPointer<QQuickItem>>& clicked) {
        QSet<QQuickItem*> reached;
        QQuickItem* first = nullptr;
        QList<QPointer<QQuickItem>> order;
        QImage last = frame();
        for (int n = 0; n < 400; ++n) {
            QTest::keyClick(window, Qt::Key_Tab);
            QQuickItem* f = window->activeFocusItem();
            if (!f)
                continue;
            if (f == first)
                break;
            if (!first)
                first = f;
            for (QQuickItem* p = f; p; p = p->parentItem())
                reached.insert(p);
            // The stop is shown: inside the window and every scrolling view around it.
            test::spinFor(10ms);
            // Each stop shows a ring a person can see: around it, the window
            // changed clearly from the stop before (once a ring that fades
            // in has come).
            // (A text box shows its caret, blinking, and its frame: not counted.)
            const bool textBox = f->inherits("QQuickTextInput") || f->inherits("QQuickTextEdit");
            const QRectF around = textBox ? QRectF() : seenBox(f, 4);
            const qreal enough = std::max(12.0, (f->width() + f->height()) / 2);
            QImage now = frame();
            if (!around.isEmpty() && changedPixels(last, now, around) < enough) {
                test::spinFor(260ms);
                now = frame();
                // The view may have scrolled this stop to where the last one
                // stood, ring and all: then it is compared with the window
                // with the focus nowhere.
                QImage bare = last;
                if (changedPixels(last, now, around) < enough) {
                    f->setFocus(false);
                    test::spinFor(260ms);
                    bare = frame();
                    f->forceActiveFocus(Qt::TabFocusReason);
                    test::spinFor(260ms);
                    now = frame();
                }
                if (changedPixels(bare, now, around) < enough)
                    fault(route + " " + describe(f), "Tab stops on it with no visible ring");
            }
            last = now;
            const QRectF box = f->mapRectToScene(QRectF(0, 0, f->width(), f->height()));
            bool shown = box.intersects(QRectF(0, 0, window->width(), window->height()));
            for (QQuickItem* p = f->parentItem(); p && shown; p = p->parentItem())
                if (p->inherits("QQuickFlickable") && p->clip())
                    shown = box.intersects(p->mapRectToScene(QRectF(0, 0, p->width(), p->height())));
            if (!shown && f->width() > 0 && f->height() > 0)
                fault(route + " " + describe(f), "Tab reaches it out of view");
            order << f;
            if (router->location() != route)
                break;
        }
        for (const auto& c : clicked) {
            // A control that went busy after its click (a spinner) is disabled
            // and rightly takes no focus.
            if (!c || !shownItem(c) || !c->isEnabled())
                continue;
            bool hit = false;
            for (QQuickItem* p = c; p && !hit; p = p->parentItem())
                hit = reached.contains(p) && (p == c || speaker(c) == p || p->width() <= c->width() + 1);
            // A focus target inside the control (the field of a text box) counts as well.
            if (!hit)
                for (const QPointer<QQuickItem>& f : order)
                    for (QQuickItem* p = f; p && !hit; p = p->parentItem())
                        hit = p == c;
            if (!hit)
                fault(route + " " + describe(speaker(c) ? speaker(c) : c.data()), "Tab does not reach it");
        }
        // Space or Enter on each reached control acts: the key is taken.
        for (const QPointer<QQuickItem>& f : order) {
            if (router->location() != route)
                break;
            if (!f || f->inherits("QQuickTextInput") || f->inherits("QQuickTextEdit") || !shownItem(f))
                continue;
            if (skippedNames.contains(f->objectName()))
                continue;
            f->forceActiveFocus(Qt::TabFocusReason);
            const Popups was = openPopups();
            const int clicks = counter.total;
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
            QCoreApplication::sendEvent(window, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
            QCoreApplication::sendEvent(window, &release);
            bool took = press.isAccepted() || counter.total != clicks;
            if (!took) {
                QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
                QCoreApplication::sendEvent(window, &enter);
                took = enter.isAccepted();
                QKeyEvent up(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
                QCoreApplication::sendEvent(window, &up);
            }
            test::spinFor(60ms);
            if (!took)
                fault(route + " " + describe(f), "neither Space nor Enter acts on it");
            for (const QPointer<QObject>& p : openPopups())
                if (p && !was.contains(p)) {
                    QMetaObject::invokeMethod(p, "close");
                    test::spinFor(150ms);
                }
            if (router->location() != route) {
                go(route);
                settle(route);
            }
        }
    }

    void visit(const QString& route) {
        visited.insert(route);
        go(route);
        if (!settle(route)) {
            // A route that leads elsewhere (the route screens in the desktop layout).
            if (!test::spinUntil([&] { return page() != nullptr; }, 3000ms))
                fault(route, "no page shown at " + router->location());
            if (visited.contains(router->location()))
                return;
        }
        const QString at = router->location();
        visited.insert(at);
        QQuickItem* top = page();
        ASSERT_TRUE(top) << at.toStdString();
        // Before any click: hovering a button makes it look again.
        if (paletteChanged)
            checkButtonColours(at);
        walk(window->contentItem(), [&](QQuickItem* i) {
            counter.watch(i);
            for (QObject* o : i->children())
                counter.watch(o);
        });
        QList<QPointer<QQuickItem>> clicked;
        // A click may rebuild the page's lists: the controls are read again
        // after each one, and each is clicked once (known by its kind, name,
        // text and place among its like).
        QSet<QString> done;
        for (int guard = 0; guard < 300; ++guard) {
            if (router->location() != at) {
                go(at);
                settle(at);
            }
            if (!(top = page()))
                break;
            QHash<QString, int> like;
            QPointer<QQuickItem> next;
            QPointer<QQuickItem> who;
            for (const auto& control : controls(top)) {
                if (!control || !shownItem(control) || !control->isEnabled() || inField(control))
                    continue;
                QQuickItem* speaks = speaker(control);
                if (skipped(control, speaks))
                    continue;
                const QString sig = describe(control, false);
                const QString key = sig + "#" + QString::number(like[sig]++);
                if (done.contains(key))
                    continue;
                done.insert(key);
                next = control;
                who = speaks;
                break;
            }
            if (!next)
                break;
            if (!bringIntoView(next))
                continue;
            checkSpeaker(at, next);
            clickOnce(at, next, who);
            clicked << next;
            ++clicks;
        }
        if (router->location() == at)
            keyboard(at, clicked);
    }

    // A click on the palette the run did not start in, in the settings; true
    // once it is in force.
    bool changePaletteLive() {
        go("/account/settings");
        settle("/account/settings");
        const bool toDark = !combination.dark;
        const QString label = toDark ? "تاریک" : "روشن";
        QQuickItem* segment = nullptr;
        walk(window->contentItem(), [&](QQuickItem* i) {
            if (!segment && i->property("semanticLabel").toString() == label)
                segment = i;
        });
        if (!segment || !bringIntoView(segment))
            return false;
        QTest::mouseClick(window, Qt::LeftButton, {}, centre(segment));
        const kit::AppColors want = toDark ? desk::deskDarkColors() : desk::deskLightColors();
        paletteChanged = test::spinUntil([&] { return kitContext()->theme().colors() == want; }, 5000ms);
        test::spinFor(300ms); // the colours' own changes
        return paletteChanged;
    }
    void typeKeys(const QString& text) {
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, window, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    void ctrlEnter() {
        for (const auto type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            auto event =
                keys::physicalKeyEvent(type, usage::enter, Qt::ControlModifier, Qt::Key_Return, "\r");
            QCoreApplication::sendEvent(window, event.get());
        }
    }
    void ctrlK() {
        for (const auto type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            auto event = keys::physicalKeyEvent(type, usage::k, Qt::ControlModifier, Qt::Key_unknown, "ن");
            QCoreApplication::sendEvent(window, event.get());
        }
    }
    // The keyboard after the command palette, on home: a command run from it
    // (the route switched), then Ctrl+Enter toggles the connection, once, and
    // runs no command again; Ctrl+Enter once more disconnects.
    void keyboardAfterThePalette() {
        go("/home");
        settle("/home");
        auto& route = startup.scope().read(kestrivonSettingsProvider);
        auto& engine = startup.scope().read(dnsEngineProvider);
        int routeChanges = 0;
        QObject watch;
        QObject::connect(&route, &KestrivonSettingsNotifier::changed, &watch, [&] { ++routeChanges; });
        const bool routeWas = route.state().enabled;
        const auto phase = [&] { return engine.state().phase; };
        ASSERT_EQ(phase(), ConnectionPhase::off) << "home left connected";
        ctrlK();
        test::spinFor(250ms);
        typeKeys("rou");
        for (const auto key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_Return})
            QTest::keyClick(window, key);
        EXPECT_TRUE(test::spinUntil([&] { return route.state().enabled != routeWas; }, 3000ms))
            << "the palette's command did not switch the route";
        test::spinFor(300ms);
        const int afterCommand = routeChanges;
        ctrlEnter();
        EXPECT_TRUE(test::spinUntil([&] { return phase() == ConnectionPhase::connected; }, 15000ms))
            << "Ctrl+Enter after the palette did not connect (" << phaseName(phase()).toStdString() << ")";
        EXPECT_EQ(routeChanges, afterCommand) << "Ctrl+Enter ran the palette's command again";
        ctrlEnter();
        EXPECT_TRUE(test::spinUntil([&] { return phase() == ConnectionPhase::off; }, 15000ms))
            << "a second Ctrl+Enter did not disconnect (" << phaseName(phase()).toStdString() << ")";
        // The route back as it was, from the palette again.
        if (route.state().enabled != routeWas) {
            ctrlK();
            test::spinFor(250ms);
            typeKeys("rou");
            QTest::keyClick(window, Qt::Key_Return);
            test::spinUntil([&] { return route.state().enabled == routeWas; }, 3000ms);
        }
        test::spinFor(300ms);
    }

    std::unique_ptr<SlowAnimations> slowAnimations;
    QTemporaryDir dir;
    test::Child service;
    std::shared_ptr<InMemorySecureStore> secure = std::make_shared<InMemorySecureStore>();
    Startup startup;
    QQuickWindow* window = nullptr;
    Router* router = nullptr;
    Combination combination;
    ActionCounter counter;
    QStringList faults;
    QStringList queue;
    QSet<QString> visited;
    QSet<QString> leftWithOpen;
    bool paletteChanged = false;
    int clicks = 0;
};

TEST_F(ClickThrough, EveryControlOnEveryScreenDoesWhatItShows) {
    const auto& session = startup.scope().read(sessionProvider);
    // Signed in with the demo account.
    ASSERT_TRUE(test::spinUntil([&] { return router->location() == "/intro"; }, 8000ms));
    QQuickItem* skip = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (skip = find("introSkip")) != nullptr; }, 8000ms));
    test::spinFor(350ms);
    QTest::mouseClick(window, Qt::LeftButton, {}, centre(skip));
    ASSERT_TRUE(test::spinUntil([&] { return router->location() == "/sign-in"; }, 8000ms));
    for (const auto& [field, text] : {std::pair{"phoneField", dev::DevService::demoPhone},
                                      std::pair{"passwordFieldInput", dev::DevService::demoPassword}}) {
        QQuickItem* f = nullptr;
        ASSERT_TRUE(test::spinUntil([&] { return (f = find(field)) != nullptr; }, 8000ms));
        test::spinFor(300ms);
        QTest::mouseClick(window, Qt::LeftButton, {}, centre(f));
        for (const QChar c : QString::fromLatin1(text))
            QTest::sendKeyEvent(QTest::Click, window, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::keyClick(window, Qt::Key_Return);
    }
    ASSERT_TRUE(test::spinUntil([&] { return session.signedIn(); }, 10000ms));
    ASSERT_TRUE(test::spinUntil([&] { return router->location() == "/home"; }, 8000ms));

    queue = firstRoutes;
    // By hand, a few routes only: CLICK_THROUGH_ROUTES=/account/devices,/home
    if (qEnvironmentVariableIsSet("CLICK_THROUGH_ROUTES"))
        queue = qEnvironmentVariable("CLICK_THROUGH_ROUTES").split(',', Qt::SkipEmptyParts);
    // Live: home first, then the palette changes, and the keyboard after the
    // command palette; every screen follows in the new one (the settings last:
    // their own clicks end on the light palette).
    if (combination.live) {
        ASSERT_NO_FATAL_FAILURE(visit("/home"));
        ASSERT_TRUE(changePaletteLive()) << "the palette did not change from the settings";
        visited.clear();
        if (!combination.compact) {
            ASSERT_NO_FATAL_FAILURE(keyboardAfterThePalette());
        }
    }
    while (!queue.isEmpty()) {
        const QString route = queue.takeFirst();
        if (visited.contains(route))
            continue;
        ASSERT_NO_FATAL_FAILURE(visit(route));
        ASSERT_TRUE(session.signedIn()) << "signed out at " << route.toStdString();
    }
    EXPECT_GT(clicks, 100) << "clicked too few controls to tell";
    // The demo account has no invoice or ticket of its own at first: their
    // pages are reached when a list holds one.
    for (const QString& r : {QString("/subscription/checkout")}) {
        bool seen = false;
        for (const QString& v : visited)
            seen = seen || v.startsWith(r);
        EXPECT_TRUE(seen) << "never reached " << r.toStdString();
    }
    QStringList known;
    for (const QString& f : QStringList(faults))
        for (const QString& k : knownFaults)
            if (f.contains(k)) {
                known << f;
                faults.removeOne(f);
                break;
            }
    if (!known.isEmpty())
        std::cout << "known faults, not failed on:\n" << known.join('\n').toStdString() << "\n";
    EXPECT_TRUE(faults.isEmpty()) << combination.name().toStdString() << ": " << faults.size() << " faults\n"
                                  << faults.join('\n').toStdString();
    EXPECT_TRUE(qmlWarnings().isEmpty()) << qmlWarnings().join('\n').toStdString();
    std::cout << combination.name().toStdString() << ": " << clicks << " controls clicked on "
              << visited.size() << " screens\n";
}

} // namespace
} // namespace quelbor

#include "click_through_test.moc"
