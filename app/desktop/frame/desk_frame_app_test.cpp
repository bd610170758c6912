// The desktop frame as a user drives it: real mouse and key events on the
// loaded root view (keys by scan code, as a Persian layout delivers them).
#include "app/core/crash_log.h"
#include "app/core/router.h"
#include "app/desktop/widgets/desk_theme.h"
#include "app/features/dns/dns_engine.h"
#include "app/features/kestrivon/kestrivon.h"
#include "app/features/onboarding/onboarding_flags.h"
#include "app/features/shell/desk_actions.h"
#include "app/features/shell/desk_shell.h"
#include "app/features/shell/windows_tray.h"
#include "app/net/secure_store.h"
#include "app/net/session.h"
#include "app/platform/physical_keys.h"
#include "app/startup.h"
#include "app/ui_kit/kit_context.h"
#include "app/ui_kit/painted_contents.h"

#include "tests/support/layout_check.h"
#include "tests/support/qt_test.h"
#include "tests/support/started_app.h"

#include <QFont>
#include <QHttpServer>
#include <QJSValue>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>

namespace quelbor {
namespace {

class DeskFrameTest : public test::StartedApp {
protected:
    void SetUp() override { start(); }

    void signIn() {
        test::await(_startup->scope().read(introProvider).finish());
        test::await(_startup->scope().read(sessionProvider).acceptTokens({"access", "refresh"}));
        ASSERT_TRUE(at("/home")) << router->location().toStdString();
    }
    bool at(const QString& location) {
        return test::spinUntil([&] { return router->location() == location; }, std::chrono::seconds(3));
    }
    QQuickItem* item(const char* name) { return find(window->contentItem(), QString::fromLatin1(name)); }
    static QQuickItem* find(QQuickItem* in, const QString& name) {
        for (auto* child : in->childItems()) {
            if (child->objectName() == name)
                return child;
            if (auto* found = find(child, name))
                return found;
        }
        return nullptr;
    }
    static QList<QQuickItem*> allBelow(QQuickItem* in) {
        QList<QQuickItem*> out;
        for (auto* child : in->childItems())
            out << child << allBelow(child);
        return out;
    }
    void click(const char* name) {
        auto* it = item(name);
        ASSERT_TRUE(it) << name;
        QTest::mouseClick(window, Qt::LeftButton, {},
                          it->mapToScene(QPointF(it->width() / 2, it->height() / 2)).toPoint());
        test::spinFor(std::chrono::milliseconds(30));
    }
    // Ctrl and the key at `usage`'s position; the text is what the Persian
    // layout types there.
    void ctrlKey(int usage, const QString& persianText, Qt::Key key = Qt::Key_unknown) {
        auto press = keys::physicalKeyEvent(QEvent::KeyPress, usage, Qt::ControlModifier, key, persianText);
        QCoreApplication::sendEvent(window, press.get());
        auto release =
            keys::physicalKeyEvent(QEvent::KeyRelease, usage, Qt::ControlModifier, key, persianText);
        QCoreApplication::sendEvent(window, release.get());
        test::spinFor(std::chrono::milliseconds(30));
    }

    // The shown pressable named `label` (a segment, a tile).
    QQuickItem* pressable(const QString& label) {
        for (auto* i : allBelow(window->contentItem()))
            if (i->isVisible() && i->property("semanticLabel").toString() == label)
                return i;
        return nullptr;
    }
    kit::KitContext* kitContext() { return kit::KitContext::of(qmlEngine(item("deskTitleBar"))); }
    // Every shown desktop button of the window drawn as the palette in force
    // asks: fill, border and label. Returns how many were looked at.
    int expectButtonsFollowThePalette(const QString& where) {
        const kit::AppThemeData theme = kitContext()->theme();
        const desk::DeskLook look = desk::DeskLook::of(theme.isDark);
        int seen = 0;
        for (auto* b : allBelow(window->contentItem())) {
            if (!QString::fromLatin1(b->metaObject()->className()).startsWith("DeskButton_QML") ||
                !b->isVisible())
                continue;
            const QVariant color = b->property("color");
            const desk::DeskButtonLook want = desk::deskButtonLook(
                desk::deskButtonKindOf(b->property("kind").toString()), b->property("active").toBool(),
                b->property("hovered").toBool(), b->property("pressed").toBool(),
                color.isValid() && !color.isNull() ? color.value<QColor>() : QColor(), theme.colors(), look);
            QQuickItem *fill = find(b, "fill"), *label = find(b, "label");
            if (!fill || !label) {
                ADD_FAILURE() << where.toStdString() << ": a desktop button without its fill or label";
                continue;
            }
            const QString name = where + " \"" + label->property("text").toString() + "\"";
            const auto hex = [](const QVariant& c) {
                return c.value<QColor>().name(QColor::HexArgb).toStdString();
            };
            EXPECT_EQ(hex(fill->property("color")), hex(want.fill)) << name.toStdString() << " fill";
            EXPECT_EQ(hex(QQmlProperty::read(fill, "border.color")), hex(want.border))
                << name.toStdString() << " border";
            if (label->isVisible()) {
                EXPECT_EQ(hex(label->property("color")), hex(want.content)) << name.toStdString() << " label";
            }
            ++seen;
        }
        return seen;
    }
};

TEST_F(DeskFrameTest, SignedOutShowsOnlyTheBrandAndTheWindowButtons) {
    ASSERT_TRUE(at("/intro"));
    ASSERT_TRUE(item("deskBackdrop"));
    ASSERT_TRUE(item("deskTitleBar"));
    EXPECT_FALSE(item("paletteButton")->isVisible());
    EXPECT_FALSE(item("connectionChip")->isVisible());
    EXPECT_TRUE(item("caption-close")->isVisible());
    auto& shell = _startup->scope().read(deskShellProvider);
    ctrlKey(usage::k, "ن");
    ctrlKey(usage::digit1, "۱");
    EXPECT_FALSE(shell.paletteOpen());
    EXPECT_EQ(router->location(), "/intro");
}

TEST_F(DeskFrameTest, WindowButtonsMinimiseMaximiseAndRestore) {
    signIn();
    click("caption-maximize");
    EXPECT_TRUE(test::spinUntil([&] { return window->windowStates() & Qt::WindowMaximized; }));
    click("caption-maximize");
    EXPECT_TRUE(test::spinUntil([&] { return !(window->windowStates() & Qt::WindowMaximized); }));
    click("caption-minimize");
    EXPECT_TRUE(test::spinUntil([&] { return window->windowStates() & Qt::WindowMinimized; }));
}

TEST_F(DeskFrameTest, CloseWithoutATrayIconQuitsProperly) {
    signIn();
    auto& tray = _startup->scope().read(windowsTrayProvider);
    ASSERT_TRUE(tray.started());
    // close to tray is on by default, but this desktop shows no tray icon
    click("caption-close");
    EXPECT_TRUE(test::spinUntil([&] { return tray.quitting(); }));
    EXPECT_TRUE(test::spinUntil([&] { return !window->isVisible(); }));
}

TEST_F(DeskFrameTest, CtrlDigitsSwitchBranchesByPhysicalKey) {
    signIn();
    const std::array<QString, 5> persianDigits{"۱", "۲", "۳", "۴", "۵"};
    for (int i = 4; i >= 0; --i) {
        ctrlKey(usage::digit1 + i, persianDigits.at(static_cast<std::size_t>(i)));
        EXPECT_EQ(router->location(), deskBranchPaths.at(static_cast<std::size_t>(i)));
        EXPECT_EQ(router->branch(), i);
    }
    ctrlKey(usage::comma, "و");
    EXPECT_EQ(router->location(), "/account/settings");
    EXPECT_EQ(_startup->scope().read(deskShellProvider).footerIndex(), 1);
    EXPECT_EQ(_startup->scope().read(deskShellProvider).selectedIndex(), -1);
}

TEST_F(DeskFrameTest, ABranchKeepsItsPageWhenTheUserComesBack) {
    signIn();
    router->go("/account/devices");
    ASSERT_TRUE(at("/account/devices"));
    auto* branch = item("desk-branch-4");
    ASSERT_TRUE(branch);
    // The devices page settles once its answer is in (the home page's reads go
    // first, and a busy machine is slow): wait until no view of it is loading
    // any more and its items stop changing.
    const auto loading = [&] {
        const auto all = allBelow(branch);
        return std::any_of(all.begin(), all.end(), [](QQuickItem* i) {
            return i->objectName() == QLatin1String("loadingView") && i->property("active").toBool();
        });
    };
    auto pagesBefore = allBelow(branch);
    ASSERT_TRUE(test::spinUntil(
        [&] {
            test::spinFor(std::chrono::milliseconds(400));
            auto now = allBelow(branch);
            const bool settled = now == pagesBefore && !loading();
            pagesBefore = std::move(now);
            return settled;
        },
        std::chrono::seconds(20)));
    click("navItem-0");
    EXPECT_EQ(router->location(), "/home");
    test::spinFor(std::chrono::milliseconds(200));
    click("navItem-4");
    EXPECT_EQ(router->location(), "/account/devices");
    // The same items: the branch was kept, not rebuilt.
    EXPECT_EQ(allBelow(branch), pagesBefore);
    // A second click on the selected destination shows its root page.
    click("navItem-4");
    EXPECT_EQ(router->location(), "/account");
}

// A kit list page pushed in the shell drills in over the page below, takes the
// desktop column (860 px at most, 36 px sides), paints no background or app
// bar of its own (the backdrop shows) and titles in the desktop style; going
// back finds the page below as it was.
TEST_F(DeskFrameTest, KitPagesInTheShellDrillInOverTheBackdrop) {
    signIn();
    router->go("/account");
    ASSERT_TRUE(at("/account"));
    auto* stack = item("deskPageStack-4");
    ASSERT_TRUE(stack);
    ASSERT_TRUE(test::spinUntil([&] { return stack->property("depth").toInt() == 1; }));
    QQuickItem* below = qvariant_cast<QQuickItem*>(stack->property("currentItem"));
    ASSERT_TRUE(below);

    router->push("/account/devices");
    ASSERT_TRUE(at("/account/devices"));
    EXPECT_EQ(stack->property("depth").toInt(), 2);
    EXPECT_TRUE(stack->property("busy").toBool()) << "the page drills in";
    ASSERT_TRUE(test::spinUntil([&] { return !stack->property("busy").toBool(); }));
    auto* page = qvariant_cast<QQuickItem*>(stack->property("currentItem"));
    ASSERT_TRUE(page);
    ASSERT_EQ(page->objectName(), "listPage");
    EXPECT_DOUBLE_EQ(find(page, "listColumn")->width(), std::min(860.0, page->width() - 72));
    EXPECT_FALSE(find(page, "pageBackground")->isVisible());
    EXPECT_EQ(find(page, "appBar")->property("color").value<QColor>().alpha(), 0);
    const QFont title = find(page, "appBarTitle")->property("font").value<QFont>();
    EXPECT_EQ(title.pixelSize(), 24);
    EXPECT_EQ(title.weight(), QFont::ExtraBold);
    // The title stands where a desktop page's does: at the start (the right)
    // of the content column, 26 px below the page's top.
    auto* titleItem = find(page, "appBarTitle");
    auto* column = find(page, "listColumn");
    const QRectF titleBox = titleItem->mapRectToScene({0, 0, titleItem->width(), titleItem->height()});
    const QRectF columnBox = column->mapRectToScene({0, 0, column->width(), column->height()});
    EXPECT_DOUBLE_EQ(titleBox.right(), columnBox.right());
    EXPECT_DOUBLE_EQ(titleBox.top() - page->mapToScene({0, 0}).y(), 26.0);

    router->pop();
    ASSERT_TRUE(at("/account"));
    ASSERT_TRUE(test::spinUntil([&] { return stack->property("depth").toInt() == 1; }));
    EXPECT_EQ(qvariant_cast<QQuickItem*>(stack->property("currentItem")), below) << "kept while covered";
}

// Sheets and dialogs live in the window's overlay, beside the frame, not in
// it: each must still read right to left, its first item at the right.
TEST_F(DeskFrameTest, SheetsAndDialogsInTheOverlayReadRightToLeft) {
    signIn();
    QQmlEngine* engine = qmlEngine(window);
    ASSERT_TRUE(engine);
    for (const char* host :
         {"QSheet", "BillingSheet", "QDialogFrame", "BillingDialog", "DeskDialog", "QConfirmDialog"}) {
        SCOPED_TRACE(host);
        QQmlComponent component(engine);
        component.setData(QByteArray("import QtQuick\nimport Quelbor.Kit\nimport Quelbor.Desk\nimport "
                                     "Quelbor.App\n") +
                              host +
                              " { property Item probe: probeRow\n"
                              "  Row { id: probeRow; spacing: 10\n"
                              "    Item { objectName: \"first\"; width: 40; height: 20 }\n"
                              "    Item { objectName: \"second\"; width: 40; height: 20 } } }\n",
                          QUrl("qrc:/test/overlay_probe.qml"));
        std::unique_ptr<QObject> popup(
            component.createWithInitialProperties({{"parent", QVariant::fromValue(window->contentItem())}}));
        ASSERT_TRUE(popup) << component.errorString().toStdString();
        QMetaObject::invokeMethod(popup.get(), "open");
        ASSERT_TRUE(test::spinUntil([&] { return popup->property("opened").toBool(); }));
        auto* row = qvariant_cast<QQuickItem*>(popup->property("probe"));
        ASSERT_TRUE(row);
        EXPECT_TRUE(QQmlProperty(row, "LayoutMirroring.enabled", qmlContext(row)).read().toBool());
        const qreal first = find(row, "first")->mapToScene({0, 0}).x();
        const qreal second = find(row, "second")->mapToScene({0, 0}).x();
        EXPECT_DOUBLE_EQ(first - second, 50.0) << "the first item sits right of the second";
        QMetaObject::invokeMethod(popup.get(), "close");
        ASSERT_TRUE(test::spinUntil([&] { return !popup->property("visible").toBool(); }));
    }
}

TEST_F(DeskFrameTest, TheAccountEntryLeavesAFooterScreenForTheAccountRoot) {
    signIn();
    auto& shell = _startup->scope().read(deskShellProvider);
    for (const char* footer : {"/account/settings", "/account/tickets"}) {
        router->go(footer);
        ASSERT_TRUE(at(footer));
        EXPECT_EQ(shell.selectedIndex(), -1) << footer;
        click("navItem-4");
        EXPECT_TRUE(at("/account")) << footer << " stayed at " << router->location().toStdString();
        EXPECT_EQ(shell.selectedIndex(), 4);
        EXPECT_EQ(shell.footerIndex(), -1);
    }
}

TEST_F(DeskFrameTest, CopyingTheReportSaysSo) {
    signIn();
    router->go("/account/settings");
    ASSERT_TRUE(at("/account/settings"));
    QQuickItem* button = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (button = item("copyReportButton")) && button->isVisible(); }));
    // The button's own action, as a click runs it.
    button->property("run").value<QJSValue>().call();
    EXPECT_TRUE(test::spinUntil([&] {
        auto* text = item("snackText");
        return text && text->isVisible() && text->property("text").toString() == "گزارش کپی شد.";
    }));
}

TEST_F(DeskFrameTest, TheHomePageKeepsItsItemsAndScrollAcrossBranches) {
    window->resize(880, 600);
    signIn();
    auto* page = item("deskHomePage");
    ASSERT_TRUE(page);
    ASSERT_TRUE(item("deskHomeOrb"));
    auto* scroll = find(page, "pageScroll");
    ASSERT_TRUE(scroll);
    ASSERT_TRUE(
        test::spinUntil([&] { return scroll->property("contentHeight").toReal() > scroll->height() + 100; }));
    scroll->setProperty("contentY", 80.0);
    test::spinFor(std::chrono::milliseconds(100));
    const auto itemsBefore = allBelow(page);
    click("navItem-2");
    EXPECT_EQ(router->location(), "/services");
    test::spinFor(std::chrono::milliseconds(200));
    click("navItem-0");
    EXPECT_EQ(router->location(), "/home");
    EXPECT_EQ(item("deskHomePage"), page);
    EXPECT_EQ(allBelow(page), itemsBefore);
    EXPECT_DOUBLE_EQ(scroll->property("contentY").toReal(), 80.0);
}

// The home page's painted pictures (the orb, the icons) are the scene
// graph's pixmaps, kept while another branch shows; they go and come back.
TEST_F(DeskFrameTest, ABranchNotShownGivesItsPaintedPicturesBack) {
    signIn();
    auto* home = item("desk-branch-0");
    ASSERT_TRUE(home);
    const auto painted = [&] {
        QList<QQuickItem*> out;
        for (auto* i : allBelow(home))
            if (i->inherits("QQuickPaintedItem") || i->inherits("quelbor::kit::ShadowPainter"))
                out << i;
        return out;
    };
    const auto released = [&] {
        const auto all = painted();
        return std::count_if(all.begin(), all.end(),
                             [](QQuickItem* i) { return kit::PaintedContents::released(i); });
    };
    ASSERT_FALSE(painted().isEmpty());
    EXPECT_EQ(released(), 0);
    click("navItem-2");
    ASSERT_TRUE(test::spinUntil([&] { return !home->isVisible(); }));
    EXPECT_EQ(released(), painted().size());
    click("navItem-0");
    EXPECT_EQ(router->location(), "/home");
    EXPECT_EQ(released(), 0);
    for (auto* i : painted())
        EXPECT_TRUE(i->flags() & QQuickItem::ItemHasContents) << i->metaObject()->className();
}

// Tab through a page taller than the window: every control it reaches is
// scrolled into view (the page moves when the next stop lies below the fold).
TEST_F(DeskFrameTest, TabScrollsTheControlItReachesIntoView) {
    signIn();
    window->resize(1100, 600);
    for (const QString route : {"/home", "/account/settings"}) {
        router->go(route);
        ASSERT_TRUE(at(route));
        test::spinFor(std::chrono::milliseconds(500));
        qreal furthest = 0;
        QList<QQuickItem*> seen;
        for (int n = 0; n < 60 && router->location() == route; ++n) {
            QTest::keyClick(window, Qt::Key_Tab);
            test::spinFor(std::chrono::milliseconds(20));
            QQuickItem* f = window->activeFocusItem();
            if (!f || seen.contains(f))
                break;
            seen << f;
            const QPointF mid = f->mapToScene(QPointF(f->width() / 2, f->height() / 2));
            EXPECT_TRUE(mid.y() > 0 && mid.y() < window->height())
                << route.toStdString() << " stop " << n + 1 << " " << f->metaObject()->className() << " '"
                << f->objectName().toStdString() << "' at y " << mid.y();
            for (QQuickItem* p = f->parentItem(); p; p = p->parentItem()) {
                if (!p->inherits("QQuickFlickable"))
                    continue;
                const QPointF in = f->mapToItem(p, QPointF(f->width() / 2, f->height() / 2));
                EXPECT_TRUE(in.y() >= 0 && in.y() <= p->height())
                    << route.toStdString() << " stop " << n + 1 << " outside its scrolling view";
                furthest = std::max(furthest, p->property("contentY").toReal());
            }
        }
        EXPECT_GT(seen.size(), 5) << route.toStdString();
        EXPECT_GT(furthest, 0) << route.toStdString() << ": no stop lay below the fold";
    }
}

// The theme changed by a click in the settings, while the pages are up: every
// desktop button of every branch is drawn in the new palette at once, both ways.
TEST_F(DeskFrameTest, ALiveThemeChangeRecoloursEveryButton) {
    signIn();
    const bool startedDark = kitContext()->theme().isDark;
    for (const bool dark : {!startedDark, startedDark}) {
        router->go("/account/settings");
        ASSERT_TRUE(at("/account/settings"));
        QQuickItem* segment = nullptr;
        const QString label = dark ? "تاریک" : "روشن";
        ASSERT_TRUE(test::spinUntil([&] { return (segment = pressable(label)) != nullptr; })) << "no segment";
        test::spinFor(std::chrono::milliseconds(400)); // the page's entrance
        QTest::mouseClick(
            window, Qt::LeftButton, {},
            segment->mapToScene(QPointF(segment->width() / 2, segment->height() / 2)).toPoint());
        const kit::AppColors want = dark ? desk::deskDarkColors() : desk::deskLightColors();
        ASSERT_TRUE(
            test::spinUntil([&] { return kitContext()->theme().colors() == want; }, std::chrono::seconds(5)))
            << "the palette did not change";
        int seen = 0;
        for (std::size_t b = 0; b < deskBranchPaths.size(); ++b) {
            router->go(deskBranchPaths.at(b));
            ASSERT_TRUE(at(deskBranchPaths.at(b)));
            test::spinFor(std::chrono::milliseconds(400)); // the fade in and the colour changes
            seen += expectButtonsFollowThePalette(deskBranchPaths.at(b) + (dark ? " dark" : " light"));
        }
        EXPECT_GT(seen, 4) << "too few buttons to tell";
    }
}

TEST_F(DeskFrameTest, CtrlKOpensOnePaletteAndEnterRunsTheSelection) {
    signIn();
    auto& shell = _startup->scope().read(deskShellProvider);
    int opened = 0;
    QObject::connect(&shell, &DeskShell::paletteRequested, [&] { ++opened; });
    ctrlKey(usage::k, "ن");
    ctrlKey(usage::k, "ن");
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(shell.paletteOpen());
    auto* search = item("paletteSearch");
    ASSERT_TRUE(search);
    EXPECT_TRUE(search->hasActiveFocus());
    for (char c : std::string("devices"))
        QTest::keyClick(window, c);
    test::spinFor(std::chrono::milliseconds(30));
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_TRUE(at("/account/devices"));
    EXPECT_FALSE(shell.paletteOpen());
    // Opening again, arrow up wraps to the last row.
    ctrlKey(usage::k, "ن");
    QTest::keyClick(window, Qt::Key_Up);
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_TRUE(at("/account/profile"));
}

// After the palette ran a command, the keyboard is the page's again:
// Ctrl+Enter toggles the connection (once) instead of running the palette's
// last command, and no key reaches the closed palette.
TEST_F(DeskFrameTest, AfterThePaletteCtrlEnterTogglesTheConnection) {
    signIn();
    auto& shell = _startup->scope().read(deskShellProvider);
    auto& route = _startup->scope().read(kestrivonSettingsProvider);
    auto& engine = _startup->scope().read(dnsEngineProvider);
    int routeChanges = 0, engineChanges = 0;
    QObject watch;
    QObject::connect(&route, &KestrivonSettingsNotifier::changed, &watch, [&] { ++routeChanges; });
    QObject::connect(&engine, &DnsEngine::stateChanged, &watch, [&] { ++engineChanges; });
    const bool routeBefore = route.state().enabled;
    ctrlKey(usage::k, "ن");
    ASSERT_TRUE(shell.paletteOpen());
    for (char c : std::string("rou"))
        QTest::keyClick(window, c);
    for (auto key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_Return})
        QTest::keyClick(window, key);
    ASSERT_TRUE(test::spinUntil([&] { return route.state().enabled != routeBefore; }))
        << "the route was not switched";
    EXPECT_FALSE(shell.paletteOpen());
    auto* palette = item("commandPalette");
    ASSERT_TRUE(palette);
    QQuickItem* focus = window->activeFocusItem();
    EXPECT_FALSE(focus && (focus == palette || palette->isAncestorOf(focus)))
        << "the closed palette keeps the keyboard";
    const int routeRuns = routeChanges;
    ctrlKey(usage::enter, "\r", Qt::Key_Return);
    EXPECT_TRUE(test::spinUntil([&] { return engineChanges > 0; }))
        << "Ctrl+Enter did not toggle the connection";
    test::spinFor(std::chrono::milliseconds(100));
    EXPECT_EQ(routeChanges, routeRuns) << "Ctrl+Enter ran the palette's last command again";
    EXPECT_EQ(route.state().enabled, !routeBefore);
    // Return on the page does not reach the closed palette either.
    QTest::keyClick(window, Qt::Key_Return);
    test::spinFor(std::chrono::milliseconds(100));
    EXPECT_EQ(routeChanges, routeRuns);
}

// A palette that opens under a resting pointer keeps its first row selected
// until the pointer moves; then the row under the pointer is.
TEST_F(DeskFrameTest, ThePaletteSelectsItsFirstRowUntilThePointerMoves) {
    signIn();
    auto* palette = item("commandPalette");
    ASSERT_TRUE(palette);
    ctrlKey(usage::k, "ن");
    auto* list = item("paletteList");
    ASSERT_TRUE(list);
    test::spinFor(std::chrono::milliseconds(300));
    // The third row's place, while the palette is shown.
    const QPoint third = list->mapToScene(QPointF(list->width() / 2, 2 * 56 + 28)).toPoint();
    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(test::spinUntil([&] { return !palette->isVisible(); }));
    QTest::mouseMove(window, third);
    test::spinFor(std::chrono::milliseconds(50));
    ctrlKey(usage::k, "ن");
    test::spinFor(std::chrono::milliseconds(300)); // the entrance; hover comes with the frames
    EXPECT_EQ(palette->property("selected").toInt(), 0);
    QTest::mouseMove(window, third + QPoint(6, 4));
    EXPECT_TRUE(test::spinUntil([&] { return palette->property("selected").toInt() == 2; }))
        << palette->property("selected").toInt();
}

TEST_F(DeskFrameTest, ThePaletteKeepsTheKeyboardAndThePointerFromThePageBehind) {
    signIn();
    auto& shell = _startup->scope().read(deskShellProvider);
    QTest::mouseMove(window, QPoint(window->width() / 2, window->height() - 5));
    ctrlKey(usage::k, "ن");
    ASSERT_TRUE(shell.paletteOpen());
    auto* search = item("paletteSearch");
    ASSERT_TRUE(search && search->hasActiveFocus());

    // Tab, Shift+Tab and Space do not reach the page's controls.
    for (auto key : {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Space, Qt::Key_Backtab, Qt::Key_Space})
        QTest::keyClick(window, key);
    test::spinFor(std::chrono::milliseconds(100));
    EXPECT_EQ(router->location(), "/home");
    EXPECT_TRUE(shell.paletteOpen());
    EXPECT_TRUE(search->hasActiveFocus());
    // After a Tab, Escape still closes.
    QTest::keyClick(window, Qt::Key_Tab);
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_FALSE(shell.paletteOpen());

    // The pointer over the barrier hovers nothing behind it.
    ctrlKey(usage::k, "ن");
    ASSERT_TRUE(shell.paletteOpen());
    auto* nav = item("navItem-2");
    ASSERT_TRUE(nav);
    const QPoint overNav = nav->mapToScene(QPointF(nav->width() / 2, nav->height() / 2)).toPoint();
    QTest::mouseMove(window, overNav - QPoint(0, 3));
    QTest::mouseMove(window, overNav);
    test::spinFor(std::chrono::milliseconds(150));
    EXPECT_FALSE(nav->property("hovered").toBool());
    auto* barrier = item("paletteBarrier");
    ASSERT_TRUE(barrier);
    EXPECT_EQ(QQmlProperty(barrier, "Accessible.name", qmlContext(barrier)).read().toString(), "بستن");
    // A click there closes the palette and nothing behind it.
    QTest::mouseClick(window, Qt::LeftButton, {}, overNav);
    test::spinFor(std::chrono::milliseconds(50));
    EXPECT_FALSE(shell.paletteOpen());
    EXPECT_EQ(router->location(), "/home");
}

// While a dialog is up Ctrl+K opens no palette beneath it: the dialog keeps
// the keyboard, and Escape still closes it.
TEST_F(DeskFrameTest, CtrlKOpensNoPaletteWhileADialogIsUp) {
    signIn();
    auto& shell = _startup->scope().read(deskShellProvider);
    router->go("/account");
    ASSERT_TRUE(at("/account"));
    QQuickItem* button = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (button = item("accountSignOut")) && button->isVisible(); }));
    test::spinFor(std::chrono::milliseconds(300)); // the entrance
    click("accountSignOut");
    QObject* dialog = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        for (QQuickItem* i : allBelow(window->contentItem()))
            for (QObject* o : i->children())
                if (o->objectName() == "accountSignOutConfirm")
                    dialog = o;
        return dialog && dialog->property("opened").toBool();
    })) << (dialog ? "not opened" : "not made");
    ctrlKey(usage::k, "ن");
    test::spinFor(std::chrono::milliseconds(100));
    EXPECT_FALSE(shell.paletteOpen());
    EXPECT_FALSE(item("commandPalette")->isVisible());
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_TRUE(test::spinUntil([&] { return !dialog->property("visible").toBool(); }));
    EXPECT_TRUE(_startup->scope().read(sessionProvider).signedIn());
    // Once it is closed the palette opens again.
    ctrlKey(usage::k, "ن");
    EXPECT_TRUE(shell.paletteOpen());
}

// The title bar's search box stays clear of the chip and the brand in the
// smallest window, at the normal text size and at one and a half times it.
TEST_F(DeskFrameTest, TheSearchBoxStaysClearOfTheBrandInTheSmallestWindow) {
    signIn();
    window->resize(880, 600);
    ASSERT_TRUE(test::spinUntil([&] { return window->width() == 880; }));
    for (const qreal scale : {1.0, 1.5}) {
        kitContext()->setTextScale(scale);
        test::spinFor(std::chrono::milliseconds(50));
        auto* box = item("paletteButton");
        auto* brand = item("titleBrand");
        ASSERT_TRUE(box && brand);
        const QRectF b = box->mapRectToScene(QRectF(0, 0, box->width(), box->height()));
        const QRectF w = brand->mapRectToScene(QRectF(0, 0, brand->width(), brand->height()));
        EXPECT_GE(w.left() - b.right(), 16) << "text scale " << scale;
    }
}

// The sign-in page at one and a half times the text size lays out whole, in
// the smallest window and the default one.
TEST_F(DeskFrameTest, TheSignInPageLaysOutWholeAtLargeText) {
    test::await(_startup->scope().read(introProvider).finish());
    ASSERT_TRUE(at("/sign-in")) << router->location().toStdString();
    kitContext()->setTextScale(1.5);
    for (const QSize size : {QSize(880, 600), QSize(1100, 720)}) {
        window->resize(size);
        ASSERT_TRUE(test::spinUntil([&] { return window->size() == size; }));
        test::spinFor(std::chrono::milliseconds(600)); // the step's entrance
        EXPECT_TRUE(test::layoutFaults(window->contentItem()).isEmpty())
            << size.width() << "x" << size.height() << ": "
            << test::layoutFaults(window->contentItem()).join('\n').toStdString();
        // Beside the form (a wide window), the brand's last line shows whole.
        if (auto* last = item("brandPoint-2"); last && last->isVisible()) {
            const QRectF line = last->mapRectToScene(QRectF(0, 0, last->width(), last->height()));
            EXPECT_LE(line.bottom(), window->height() - 16) << size.width() << "x" << size.height();
        }
    }
}

// The palette's box keeps its top while its list shrinks with the typing.
TEST_F(DeskFrameTest, ThePalettesBoxKeepsItsTopWhileTheListShrinks) {
    signIn();
    ctrlKey(usage::k, "ن");
    auto* box = item("paletteBox");
    ASSERT_TRUE(box);
    test::spinFor(std::chrono::milliseconds(300));
    const qreal top = box->y();
    const qreal tall = box->height();
    for (const char c : std::string("devices"))
        QTest::keyClick(window, c);
    ASSERT_TRUE(test::spinUntil([&] { return box->height() < tall - 50; })) << box->height();
    EXPECT_EQ(box->y(), top);
}

// A kit page's tooltip in the shell is the desktop's: it waits 450 ms, sits
// in a box of radius 6 with 10 × 6 inner spacing and 12 px text, and lies
// inside the window even at the smallest size, with its button at the edge.
TEST_F(DeskFrameTest, AKitPagesTooltipInTheShellIsTheDesktopsAndStaysInTheWindow) {
    window->resize(880, 600);
    ASSERT_TRUE(test::spinUntil([&] { return window->size() == QSize(880, 600); }));
    signIn();
    router->go("/account/devices");
    ASSERT_TRUE(at("/account/devices"));
    auto* stack = item("deskPageStack-4");
    ASSERT_TRUE(stack);
    ASSERT_TRUE(test::spinUntil([&] { return !stack->property("busy").toBool(); }));
    auto* page = qvariant_cast<QQuickItem*>(stack->property("currentItem"));
    ASSERT_TRUE(page);
    QQuickItem* refresh = find(page, "refreshAction");
    ASSERT_TRUE(refresh);
    ASSERT_TRUE(test::spinUntil([&] { return refresh->isEnabled(); }));
    const QPoint over = refresh->mapToScene(QPointF(refresh->width() / 2, refresh->height() / 2)).toPoint();
    QTest::mouseMove(window, over - QPoint(0, 4));
    QTest::mouseMove(window, over);
    QObject* tip = nullptr;
    ASSERT_TRUE(test::spinUntil(
        [&] {
            for (QObject* o : refresh->findChildren<QObject*>())
                if (o->inherits("QQuickToolTip") && o->property("opened").toBool())
                    tip = o;
            return tip != nullptr;
        },
        std::chrono::seconds(5)))
        << "no tooltip opened";
    EXPECT_EQ(tip->property("delay").toInt(), 450);
    EXPECT_EQ(tip->property("text").toString(), "به‌روزرسانی (F5)");
    EXPECT_EQ(tip->property("leftPadding").toReal(), 10);
    EXPECT_EQ(tip->property("rightPadding").toReal(), 10);
    EXPECT_EQ(tip->property("topPadding").toReal(), 6);
    EXPECT_EQ(tip->property("bottomPadding").toReal(), 6);
    auto* box = qvariant_cast<QQuickItem*>(tip->property("background"));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->property("radius").toReal(), 6);
    auto* text = qvariant_cast<QQuickItem*>(tip->property("contentItem"));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->property("font").value<QFont>().pixelSize(), 12);
    const QRectF r = box->mapRectToScene(QRectF(0, 0, box->width(), box->height()));
    EXPECT_GT(r.width(), 0);
    EXPECT_GE(r.left(), 0);
    EXPECT_GE(r.top(), 0);
    EXPECT_LE(r.right(), window->width());
    EXPECT_LE(r.bottom(), window->height());
}

// The pane's indicator moves once per change of the selected destination: a
// click on the destination already selected, while the bar rests or while it
// moves there, starts no move of its own (its progress never goes back).
TEST_F(DeskFrameTest, ReselectingTheCurrentDestinationStartsNoIndicatorMove) {
    signIn();
    auto* indicator = item("navIndicator");
    ASSERT_TRUE(indicator);
    const auto progress = [&] { return indicator->property("t").toReal(); };
    ASSERT_TRUE(test::spinUntil([&] { return progress() == 1.0; }));
    const qreal homeTop = indicator->y();
    click("navItem-0");
    EXPECT_EQ(progress(), 1.0) << "a click on the selected home moved the bar";
    EXPECT_DOUBLE_EQ(indicator->y(), homeTop);

    click("navItem-2");
    ASSERT_EQ(router->location(), "/services");
    const qreal moving = progress();
    ASSERT_LT(moving, 1.0) << "the bar moves to the services";
    click("navItem-2");
    EXPECT_GE(progress(), moving) << "a second click on the services moved the bar again";
    ASSERT_TRUE(test::spinUntil([&] { return progress() == 1.0; }));
    const qreal servicesTop = indicator->y();
    click("navItem-2");
    EXPECT_EQ(progress(), 1.0);
    EXPECT_DOUBLE_EQ(indicator->y(), servicesTop);

    // A new destination further down chosen while the bar moves down: the bar
    // goes on from where its edges are, neither edge ever goes back up to the
    // row it left. (Tried until a click lands inside the move: a loaded
    // machine may run a move through before the next click.)
    const auto press = [&](const char* name) {
        auto* it = item(name);
        QTest::mouseClick(window, Qt::LeftButton, {},
                          it->mapToScene(QPointF(it->width() / 2, it->height() / 2)).toPoint());
    };
    qreal highestTop = 0, highestBottom = 0;
    bool watching = false;
    const auto sample = [&] {
        if (!watching)
            return;
        highestTop = std::min(highestTop, indicator->y());
        highestBottom = std::min(highestBottom, indicator->y() + indicator->height());
    };
    QObject watch; // the connections end with the test
    QObject::connect(indicator, &QQuickItem::yChanged, &watch, sample);
    QObject::connect(indicator, &QQuickItem::heightChanged, &watch, sample);
    bool caught = false;
    for (int attempt = 0; attempt < 10 && !caught; ++attempt) {
        click("navItem-0");
        ASSERT_TRUE(test::spinUntil([&] { return progress() == 1.0; }));
        press("navItem-2");
        test::spinUntil([&] { return progress() >= 0.2; });
        if (progress() > 0.8)
            continue;
        caught = true;
        const qreal top = indicator->y();
        const qreal bottom = top + indicator->height();
        highestTop = top;
        highestBottom = bottom;
        watching = true;
        press("navItem-4");
        ASSERT_EQ(router->location(), "/account");
        ASSERT_TRUE(test::spinUntil([&] { return progress() == 1.0; }));
        watching = false;
        EXPECT_GT(highestTop, top - 1) << "the top edge went back up";
        EXPECT_GT(highestBottom, bottom - 1) << "the bottom edge went back up";
        EXPECT_DOUBLE_EQ(indicator->y(), 4 * 48 + 13);
        EXPECT_DOUBLE_EQ(indicator->height(), 18);
    }
    EXPECT_TRUE(caught) << "no click landed inside a move";
}

// A page takes clicks while it drills in (a click on a page that is still
// opening acts); the page it covers takes none, even where the new page lets
// the pointer through.
TEST_F(DeskFrameTest, APageDrillingInTakesClicksAndThePageItCoversNone) {
    signIn();
    router->go("/account");
    ASSERT_TRUE(at("/account"));
    auto* stack = item("deskPageStack-4");
    ASSERT_TRUE(stack);
    ASSERT_TRUE(test::spinUntil([&] { return !stack->property("busy").toBool(); }));
    auto* below = qvariant_cast<QQuickItem*>(stack->property("currentItem"));
    ASSERT_TRUE(below);
    // A tile that leads elsewhere than the page pushed.
    QQuickItem* tile = nullptr;
    for (int i = 0; i < 12 && !tile; ++i) {
        QQuickItem* t = find(below, QStringLiteral("accountTile-%1").arg(i));
        if (t && t->property("modelData").toMap().value("route").toString() != "/account/devices")
            tile = t;
    }
    ASSERT_TRUE(tile);
    const QPoint onTile = tile->mapToScene(QPointF(tile->width() / 2, tile->height() / 2)).toPoint();
    for (int attempt = 0; attempt < 5; ++attempt) {
        router->push("/account/devices");
        ASSERT_TRUE(at("/account/devices"));
        auto* page = qvariant_cast<QQuickItem*>(stack->property("currentItem"));
        ASSERT_TRUE(page);
        QQuickItem* refresh = find(page, "refreshAction");
        ASSERT_TRUE(refresh);
        // Once laid out, still moving.
        test::spinUntil([&] { return refresh->width() > 0 || !stack->property("busy").toBool(); });
        if (!stack->property("busy").toBool()) {
            // A loaded machine ran the move through: again.
            router->pop();
            ASSERT_TRUE(at("/account"));
            ASSERT_TRUE(test::spinUntil([&] { return !stack->property("busy").toBool(); }));
            continue;
        }
        QSignalSpy clicked(refresh, SIGNAL(clicked()));
        QTest::mouseClick(
            window, Qt::LeftButton, {},
            refresh->mapToScene(QPointF(refresh->width() / 2, refresh->height() / 2)).toPoint());
        const bool stillMoving = stack->property("busy").toBool();
        QTest::mouseClick(window, Qt::LeftButton, {}, onTile);
        if (!stillMoving || !stack->property("busy").toBool()) {
            router->pop();
            ASSERT_TRUE(at("/account"));
            ASSERT_TRUE(test::spinUntil([&] { return !stack->property("busy").toBool(); }));
            continue;
        }
        EXPECT_EQ(clicked.count(), 1) << "the click on the opening page's refresh was held back";
        EXPECT_EQ(router->location(), "/account/devices") << "the covered page's tile took the click";
        return;
    }
    ADD_FAILURE() << "every move ran through before a click";
}

} // namespace
} // namespace quelbor
