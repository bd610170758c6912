// The account's DNS screens as a user meets them: the real QML of each screen
// in a window with a snack host, against the development service (in process,
// signed in as the demo user).
#include "app/core/router.h"
#include "app/features/devices/devices_controller.h"
#include "app/features/dns/device_repository.h"
#include "app/features/logs/query_logs.h"
#include "app/features/services/filters_controller.h"
#include "app/features/services/services_controller.h"
#include "app/ui_kit/snack.h"
#include "tests/support/app_test_support.h"
#include "tests/support/desk_frame_host.h"

#include <QAccessible>
#include <QFontInfo>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QQuickWindow>
#include <QTest>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace quelbor {
namespace {

using namespace std::chrono_literals;

// One screen of the application's module in a right-to-left window, as the
// root view shows it, with the snack host around it.
class ScreenHost {
public:
    ScreenHost(ProviderScope& scope, const QString& page) {
        attachScope(engine, scope);
        kit::installKit(engine);
        QuelborApp::registerQmlTypes();
        QObject::connect(&engine, &QQmlEngine::warnings, [this](const QList<QQmlError>& list) {
            for (const auto& e : list)
                warnings << e.toString();
        });
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Quelbor.Kit\nQSnackHost { LayoutMirroring.enabled: true; "
                          "LayoutMirroring.childrenInherit: true\nLoader { anchors.fill: parent; source: "
                          "\"qrc:/qt/qml/Quelbor/App/" +
                              page.toUtf8() + "\" } }",
                          QUrl());
        _root.reset(component.create());
        root = qobject_cast<QQuickItem*>(_root.get());
        if (!root) {
            warnings << component.errorString();
            return;
        }
        kit::mirrorWindow(engine, window);
        window.resize(1100, 900);
        root->setParentItem(window.contentItem());
        root->setSize(window.size());
        window.show();
    }
    ~ScreenHost() {
        if (root)
            root->setParentItem(nullptr);
    }

    QQuickItem* find(const QString& name) { return root ? test::findItem(root, name) : nullptr; }
    QQuickItem* waitFor(const QString& name) {
        QQuickItem* item = nullptr;
        test::spinUntil([&] { return (item = find(name)) != nullptr; }, 10s);
        return item;
    }
    kit::SnackHost* snacks() { return root ? root->property("snackHost").value<kit::SnackHost*>() : nullptr; }

    QQmlEngine engine;
    QQuickWindow window;
    QQuickItem* root = nullptr;
    QStringList warnings;

private:
    std::unique_ptr<QObject> _root;
};

class AccountDnsViews : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(service.start());
        scope = test::appScope(prefs, service.baseUrl(), QJsonObject{});
        auto& api = scope->read(apiClientProvider);
        const QJsonObject login{{"phone", "09123456789"}, {"password", "demo1234"}};
        const auto pair = TokenPair::fromJson(test::await(api.post("/api/user/auth/login", login)));
        ASSERT_TRUE(pair);
        test::await(scope->read(sessionProvider).acceptTokens(*pair));
    }
    void dev(const QJsonObject& settings) {
        test::await(scope->read(apiClientProvider).post("/dev/account", settings));
    }

    dev::DevService service{dev::DevService::Options{}};
    std::shared_ptr<SharedPreferences> prefs = SharedPreferences::inMemory();
    std::unique_ptr<ProviderScope> scope;
};

const QString refused = QStringLiteral("ذخیرهٔ تغییر انجام نشد.");

TEST_F(AccountDnsViews, ARefusedCategorySwitchShowsItsMessageOnTheRowThatAsked) {
    ScreenHost host(*scope, "features/services/FiltersScreen.qml");
    QPointer<QQuickItem> row = host.waitFor("filterRow-adult");
    ASSERT_TRUE(row) << host.warnings.join('\n').toStdString();
    QPointer<QQuickItem> other = host.find("filterRow-gambling");
    ASSERT_TRUE(other);

    dev({{"fail_next_writes", 1}});
    QMetaObject::invokeMethod(row, "changed", Q_ARG(bool, true));
    auto& filters = scope->read(filtersControllerProvider);
    ASSERT_TRUE(test::spinUntil([&] { return host.snacks()->shown(); }, 10s)) << "no message for the refusal";
    EXPECT_EQ(host.snacks()->text(), refused);
    EXPECT_EQ(host.snacks()->tone(), kit::QSnackTone::failure);
    EXPECT_FALSE(filters.isBusy("adult"));
    EXPECT_EQ(host.find("filterRow-adult"), row.data()) << "the row lived through its busy spell";
    EXPECT_EQ(row->property("value").toBool(), false) << "the switch shows what the service has";

    // A switch that goes through updates the row in place; the others stay as they were.
    QMetaObject::invokeMethod(row, "changed", Q_ARG(bool, true));
    ASSERT_TRUE(test::spinUntil([&] { return row && row->property("value").toBool(); }, 10s));
    EXPECT_EQ(host.find("filterRow-adult"), row.data());
    EXPECT_EQ(host.find("filterRow-gambling"), other.data());
    EXPECT_TRUE(host.warnings.isEmpty()) << host.warnings.join('\n').toStdString();
}

TEST_F(AccountDnsViews, TheSafeSearchSectionStandsTwelveAfterTheLastFilterRow) {
    ScreenHost host(*scope, "features/services/FiltersScreen.qml");
    ASSERT_TRUE(host.waitFor("filterRow-adult")) << host.warnings.join('\n').toStdString();
    QQuickItem* section = host.find("safeSearchSection");
    ASSERT_TRUE(section);
    // The gap between the lowest filter row and the section, and the rows seen.
    const auto gap = [&] {
        qreal lastRowBottom = 0;
        int rows = 0;
        const std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (item->objectName().startsWith("filterRow-") && item->isVisible()) {
                lastRowBottom = std::max(lastRowBottom, item->mapToScene(QPointF(0, item->height())).y());
                ++rows;
            }
            for (QQuickItem* child : item->childItems())
                walk(child);
        };
        walk(host.root);
        return std::pair{section->mapToScene(QPointF(0, 0)).y() - lastRowBottom, rows};
    };
    // Laid out once the rows are in place.
    test::spinUntil([&] { return gap().second > 1 && gap().first == 12; }, 5s);
    EXPECT_GT(gap().second, 1);
    EXPECT_DOUBLE_EQ(gap().first, 12);
}

TEST_F(AccountDnsViews, ARefusedQueuedServiceSwitchShowsItsMessageOnItsTile) {
    ScreenHost host(*scope, "features/services/ServicesScreen.qml");
    auto& services = scope->read(servicesControllerProvider);
    ASSERT_TRUE(test::spinUntil([&] { return services.profile().has_value(); }, 10s));
    QList<std::int64_t> free;
    for (const auto& s : services.profile()->allServices())
        if (services.tile(s.id).value("tap").toString() == "toggle")
            free << s.id;
    ASSERT_GE(free.size(), 2);
    const auto first = free[0], second = free[1];
    QPointer<QQuickItem> a = host.waitFor("serviceTile-" + QString::number(first));
    QPointer<QQuickItem> b = host.find("serviceTile-" + QString::number(second));
    ASSERT_TRUE(a && b) << host.warnings.join('\n').toStdString();

    // The second waits behind the first; both are refused, the second last.
    dev({{"fail_next_writes", 2}});
    services.toggle(first, a);
    services.toggle(second, b);
    EXPECT_TRUE(services.isBusy(first));
    ASSERT_TRUE(test::spinUntil([&] { return !services.isBusy(first) && !services.isBusy(second); }, 10s));
    ASSERT_TRUE(test::spinUntil([&] { return host.snacks()->shown(); }, 5s)) << "no message for the refusal";
    EXPECT_EQ(host.snacks()->text(), refused);
    EXPECT_EQ(host.find("serviceTile-" + QString::number(first)), a.data());
    EXPECT_EQ(host.find("serviceTile-" + QString::number(second)), b.data());
    EXPECT_TRUE(host.warnings.isEmpty()) << host.warnings.join('\n').toStdString();
}

TEST_F(AccountDnsViews, TheDesktopTilesLiveThroughAWriteAndShowItsRefusal) {
    test::DeskFrameHost host(*scope, true);
    ASSERT_TRUE(host.frame) << host.error.toStdString();
    host.resize({1100, 720});
    // The root view holds the snack host around the frame.
    kit::SnackHost snacks;
    host.frame->setProperty("snackHost", QVariant::fromValue(&snacks));
    scope->read(routerProvider).go("/services");
    auto& services = scope->read(servicesControllerProvider);
    ASSERT_TRUE(test::spinUntil([&] { return services.profile().has_value(); }, 10s));
    std::int64_t id = 0;
    for (const auto& s : services.profile()->allServices())
        if (!id && services.tile(s.id).value("tap").toString() == "toggle")
            id = s.id;
    ASSERT_NE(id, 0);
    QPointer<QQuickItem> tile;
    ASSERT_TRUE(
        test::spinUntil([&] { return (tile = host.find("serviceTile-" + QString::number(id))); }, 10s));

    dev({{"fail_next_writes", 1}});
    services.toggle(id, tile);
    ASSERT_TRUE(test::spinUntil([&] { return !services.isBusy(id); }, 10s));
    EXPECT_EQ(host.find("serviceTile-" + QString::number(id)), tile.data());
    ASSERT_EQ(kit::SnackHost::nearest(tile), &snacks);
    ASSERT_TRUE(test::spinUntil([&] { return snacks.shown(); }, 5s)) << "no message for the refusal";
    EXPECT_EQ(snacks.text(), refused);
}

// The home cards' figures that change in place (the days left, the share of
// the volume used, the public address) keep their width: the tabular face.
TEST_F(AccountDnsViews, TheHomeCardsFiguresAreDrawnInTheTabularFace) {
    test::DeskFrameHost host(*scope, false);
    ASSERT_TRUE(host.frame) << host.error.toStdString();
    host.resize({1100, 720});
    scope->read(routerProvider).go("/home");
    for (const char* name : {"planDays", "quotaPercent", "networkIp"}) {
        QQuickItem* figure = nullptr;
        ASSERT_TRUE(test::spinUntil([&] { return (figure = host.find(name)); }, 10s)) << name;
        EXPECT_EQ(QFontInfo(figure->property("font").value<QFont>()).family(), "Vazirmatn Tabular") << name;
    }
}

// The dialog of a popup child of `item`, by its objectName.
QObject* popup(QQuickItem* item, const QString& name) {
    for (QObject* o : item->findChildren<QObject*>())
        if (o->objectName() == name)
            return o;
    return nullptr;
}

TEST_F(AccountDnsViews, AnOpenRenameDialogAndAShownAddressLiveThroughARosterRefresh) {
    DeviceRepository devices(scope->get(apiClientProvider));
    const Device d = test::await(devices.registerDevice(
        "1.0.0+1", {"رایانهٔ خانه", "windows", "Desktop", "0123456789abcdef0123456789abcdef"}));
    ScreenHost host(*scope, "features/devices/DevicesScreen.qml");
    QPointer<QQuickItem> card = host.waitFor("deviceCard-" + QString::number(d.id));
    ASSERT_TRUE(card) << host.warnings.join('\n').toStdString();

    QMetaObject::invokeMethod(card, "act", Q_ARG(QVariant, QVariant(QStringLiteral("rename"))));
    QObject* dialog = popup(card, "renameDialog");
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(test::spinUntil([&] { return dialog->property("opened").toBool(); }, 3s));
    card->setProperty("revealed", true);
    EXPECT_EQ(card->property("shown").toString(), *d.dohUrl);

    // Renamed elsewhere; the roster is read again.
    test::await(devices.rename(d.id, "رایانهٔ کار"));
    auto& controller = scope->read(devicesControllerProvider);
    test::await(controller.refresh());
    test::spinFor(100ms);
    ASSERT_TRUE(card) << "the card was made anew";
    EXPECT_EQ(host.find("deviceCard-" + QString::number(d.id)), card.data());
    EXPECT_TRUE(dialog->property("opened").toBool());
    EXPECT_EQ(card->property("device").toMap().value("title").toString(), "رایانهٔ کار");
    EXPECT_TRUE(card->property("revealed").toBool());

    // A new address while it is shown: the shown one follows.
    test::await(controller.rotate(d.id));
    test::spinFor(100ms);
    ASSERT_TRUE(card);
    const QString now = controller.revealAddress(d.id);
    EXPECT_NE(now, *d.dohUrl);
    EXPECT_EQ(card->property("shown").toString(), now);
    EXPECT_TRUE(host.warnings.isEmpty()) << host.warnings.join('\n').toStdString();
}

QRectF sceneRect(QQuickItem* i) {
    return i->mapRectToScene(QRectF(0, 0, i->width(), i->height()));
}

// The device menu as a user meets it: a click on its button (⋮) opens it at
// the button with its entries drawn; a click on the first entry opens the
// rename dialog, whose field is drawn and takes typed text.
TEST_F(AccountDnsViews, TheDeviceMenuOpensAtItsButtonAndTheRenameFieldTakesTypedText) {
    DeviceRepository devices(scope->get(apiClientProvider));
    const Device d = test::await(devices.registerDevice(
        "1.0.0+1", {"رایانهٔ خانه", "windows", "Desktop", "0123456789abcdef0123456789abcdef"}));
    ScreenHost host(*scope, "features/devices/DevicesScreen.qml");
    QPointer<QQuickItem> card = host.waitFor("deviceCard-" + QString::number(d.id));
    ASSERT_TRUE(card) << host.warnings.join('\n').toStdString();
    QQuickItem* more = nullptr;
    ASSERT_TRUE(test::spinUntil(
        [&] { return (more = test::findItem(card, "deviceMenuButton")) && more->width() > 0; }, 5s));
    const QRectF window(0, 0, host.window.width(), host.window.height());

    QTest::mouseClick(&host.window, Qt::LeftButton, {}, sceneRect(more).center().toPoint());
    QObject* menu = popup(card, "deviceMenu");
    ASSERT_TRUE(menu);
    ASSERT_TRUE(test::spinUntil([&] { return menu->property("opened").toBool(); }, 3s));
    auto* content = menu->property("contentItem").value<QQuickItem*>();
    ASSERT_TRUE(content && content->parentItem());
    const QRectF box = sceneRect(content->parentItem());
    const QRectF button = sceneRect(more);
    EXPECT_GT(box.height(), 40) << "the menu opened " << box.height() << " px high";
    EXPECT_TRUE(window.contains(box)) << "the menu lies outside the window";
    // At its button: just under (or, near the bottom, just over) it, overlapping its column.
    EXPECT_LT(std::min(std::abs(box.top() - button.bottom()), std::abs(button.top() - box.bottom())), 16)
        << "the menu opened at " << box.top() << ", the button ends at " << button.bottom();
    EXPECT_TRUE(box.left() < button.right() && button.left() < box.right());
    // Its entries, top to bottom: drawn inside it, each a named menu item.
    QList<QQuickItem*> entries;
    std::function<void(QQuickItem*)> collect = [&](QQuickItem* in) {
        for (QQuickItem* c : in->childItems()) {
            if (c->isVisible() && c->inherits("QQuickAbstractButton"))
                entries << c;
            collect(c);
        }
    };
    collect(content);
    std::sort(entries.begin(), entries.end(),
              [](QQuickItem* a, QQuickItem* b) { return sceneRect(a).top() < sceneRect(b).top(); });
    ASSERT_EQ(entries.size(), 3);
    for (QQuickItem* e : entries) {
        EXPECT_GT(e->height(), 24);
        EXPECT_TRUE(box.contains(sceneRect(e))) << e->property("text").toString().toStdString();
        QAccessibleInterface* speaker = QAccessible::queryAccessibleInterface(e);
        ASSERT_TRUE(speaker);
        EXPECT_EQ(speaker->role(), QAccessible::MenuItem);
        EXPECT_EQ(speaker->text(QAccessible::Name), e->property("text").toString());
    }

    // The first entry renames.
    QTest::mouseClick(&host.window, Qt::LeftButton, {}, sceneRect(entries[0]).center().toPoint());
    QObject* dialog = popup(card, "renameDialog");
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(test::spinUntil([&] { return dialog->property("opened").toBool(); }, 3s))
        << "a click on the entry did not reach it";
    // (Else opened as the keyboard would, to look at its field.)
    if (!dialog->property("opened").toBool()) {
        QMetaObject::invokeMethod(card, "act", Q_ARG(QVariant, QVariant(QStringLiteral("rename"))));
        ASSERT_TRUE(test::spinUntil([&] { return dialog->property("opened").toBool(); }, 3s));
    }
    auto* field = dialog->property("contentItem").value<QQuickItem*>();
    ASSERT_TRUE(field && field->inherits("QQuickTextInput"));
    const QRectF f = sceneRect(field);
    EXPECT_GT(f.height(), 24) << "the field is " << f.height() << " px high";
    EXPECT_TRUE(window.contains(f));
    QTest::mouseClick(&host.window, Qt::LeftButton, {}, f.center().toPoint());
    QTest::keyClick(&host.window, Qt::Key_A, Qt::ControlModifier);
    for (const QChar c : QStringLiteral("لپ‌تاپ"))
        QTest::sendKeyEvent(QTest::Click, &host.window, Qt::Key_unknown, QString(c), Qt::NoModifier);
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("لپ‌تاپ"));
    EXPECT_TRUE(host.warnings.isEmpty()) << host.warnings.join('\n').toStdString();
}

// One DNS query for `name` over the device's DoH address, as the forwarder sends it.
void dohLookup(QNetworkAccessManager& net, const QString& url, const QString& name) {
    QByteArray q("\x12\x34\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00", 12);
    for (const auto& label : name.split('.')) {
        q.append(static_cast<char>(label.size()));
        q.append(label.toLatin1());
    }
    q.append("\x00\x00\x01\x00\x01", 5);
    QNetworkRequest r{QUrl(url)};
    r.setHeader(QNetworkRequest::ContentTypeHeader, "application/dns-message");
    QNetworkReply* reply = net.post(r, q);
    test::spinUntil([reply] { return reply->isFinished(); });
    reply->deleteLater();
}

TEST_F(AccountDnsViews, TheClearQuestionStatesTheCountWhenItIsAsked) {
    DeviceRepository devices(scope->get(apiClientProvider));
    const Device d = test::await(devices.registerDevice(
        "1.0.0+1", {"رایانهٔ خانه", "windows", "Desktop", "0123456789abcdef0123456789abcdef"}));
    test::await(
        scope->read(apiClientProvider).put("/api/user/dns/logs/settings", QJsonObject{{"enabled", true}}));
    QNetworkAccessManager net;
    dohLookup(net, *d.dohUrl, "demo.quelbor.test");
    auto& logs = scope->read(queryLogsProvider);
    test::await(logs.refresh());

    ScreenHost host(*scope, "features/logs/QueryLogsScreen.qml");
    QObject* dialog = nullptr;
    ASSERT_TRUE(test::spinUntil(
        [&] {
            for (QObject* o : host.root->findChildren<QObject*>())
                if (o->objectName() == "clearDialog")
                    dialog = o;
            return dialog != nullptr;
        },
        10s))
        << host.warnings.join('\n').toStdString();
    const auto asked = [&] {
        QMetaObject::invokeMethod(dialog, "open");
        test::spinUntil([&] { return dialog->property("opened").toBool(); }, 3s);
        const QString message = dialog->property("message").toString();
        QMetaObject::invokeMethod(dialog, "close");
        test::spinUntil([&] { return !dialog->property("visible").toBool(); }, 3s);
        return message;
    };
    EXPECT_EQ(asked(), logs.clearQuestion());

    dohLookup(net, *d.dohUrl, "games.demo.quelbor.test");
    dohLookup(net, *d.dohUrl, "cdn.example.org");
    test::await(logs.refresh());
    ASSERT_EQ(logs.logs()->settings.storedRows, 3);
    EXPECT_EQ(asked(),
              "همهٔ ۳ مورد ذخیره‌شده حذف می‌شود و برگشتنی نیست.");
    EXPECT_TRUE(host.warnings.isEmpty()) << host.warnings.join('\n').toStdString();
}

} // namespace
} // namespace quelbor
