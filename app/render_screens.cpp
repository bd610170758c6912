// Renders the splash, the three gate screens and the entry screens in their
// brand frame (wide and narrow windows) offscreen to PNG files, to look at them
// as a user would: quelbor_render_screens <output folder>.
#include "app/app_test_support.h"
#include "app/features/dns/device_repository.h"
#include "app/features/home/home_controller.h"
#include "app/features/identity/ip_registrar.h"
#include "app/features/kestrivon/exit_picker_controller.h"
#include "app/features/kestrivon/route_control.h"
#include "tools/devservice/dev_service.h"

#include "app/quelbor_app.h"
#include "app/render_support.h"
#include "app/ui_kit/kit_context.h"
#include "tests/support/layout_check.h"
#include "tests/support/qt_test.h"

#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <cstdio>

using namespace quelbor;

namespace quelbor {
bool renderRouteScreens(const QString& dir); // render_route.cpp
}

namespace {

void spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool render(const QString& page, const QJsonObject& gate, const QString& out, bool dark,
            QSize size = {1100, 680}, const QVariantMap& properties = {},
            const std::function<void(ProviderScope&)>& arrange = {}) {
    auto prefs = SharedPreferences::inMemory();
    auto scope = test::appScope(prefs, "http://127.0.0.1:9", gate);
    if (arrange)
        arrange(*scope);
    QQmlEngine engine;
    attachScope(engine, *scope);
    kit::installKit(engine);
    QuelborApp::registerQmlTypes();
    QQmlComponent theme(&engine);
    theme.setData(dark ? "import Quelbor.Kit\nimport QtQml\nQtObject { Component.onCompleted: "
                         "AppTheme.current = AppTheme.dark }"
                       : "import Quelbor.Kit\nimport QtQml\nQtObject { Component.onCompleted: "
                         "AppTheme.current = AppTheme.light }",
                  QUrl());
    std::unique_ptr<QObject> themeSetter(theme.create());
    QQmlComponent component(&engine, QUrl("qrc:/qt/qml/Quelbor/App/" + page));
    std::unique_ptr<QObject> object(component.createWithInitialProperties(properties));
    auto* item = qobject_cast<QQuickItem*>(object.get());
    if (!item) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(page), qPrintable(component.errorString()));
        return false;
    }
    QQuickWindow window;
    window.resize(size);
    window.setColor(dark ? QColor("#0b0d0e") : QColor("#f3f4f2"));
    // Right to left, as the root view lays every page out.
    QQmlComponent mirror(&engine);
    mirror.setData(
        "import QtQuick\nItem { LayoutMirroring.enabled: true; LayoutMirroring.childrenInherit: true }",
        QUrl());
    std::unique_ptr<QObject> mirrorItem(mirror.create());
    auto* rtl = qobject_cast<QQuickItem*>(mirrorItem.get());
    rtl->setParentItem(window.contentItem());
    rtl->setSize(window.size());
    item->setParentItem(rtl);
    item->setSize(window.size());
    window.show();
    spin(900); // the splash's spinner fades in after 600 ms
    const bool ok = window.grabWindow().save(out);
    item->setParentItem(nullptr);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(out));
    return ok;
}

// The account's DNS screens with data from the development service (in process).
bool renderAccountScreens(const QString& dir) {
    dev::DevService service{dev::DevService::Options{}};
    if (!service.start())
        return false;
    auto prefs = SharedPreferences::inMemory();
    auto scope = test::appScope(prefs, service.baseUrl(), QJsonObject{});
    auto& api = scope->read(apiClientProvider);
    const QJsonObject login{{"phone", "09123456789"}, {"password", "demo1234"}};
    test::await(
        scope->read(sessionProvider)
            .acceptTokens(*TokenPair::fromJson(test::await(api.post("/api/user/auth/login", login)))));
    DeviceRepository devices(scope->get(apiClientProvider));
    const Device d = test::await(devices.registerDevice(
        "1.0.0+1", {"رایانهٔ خانه", "windows", "Desktop", "0123456789abcdef0123456789abcdef"}));
    test::await(devices.registerDevice(
        "1.0.0+1", {"گوشی سارا", "android", "Pixel 7", "fedcba9876543210fedcba9876543210"}));
    const QJsonObject plan{{"max_controllable_services", 3}};
    test::await(api.post("/dev/account", plan));
    test::await(api.put("/api/user/dns/logs/settings", QJsonObject{{"enabled", true}}));
    QNetworkAccessManager net;
    for (const QString name : {"demo.quelbor.test", "games.demo.quelbor.test", "cdn.example.org"}) {
        QByteArray q("\x12\x34\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00", 12);
        for (const auto& label : name.split('.')) {
            q.append(static_cast<char>(label.size()));
            q.append(label.toLatin1());
        }
        q.append("\x00\x00\x01\x00\x01", 5);
        QNetworkRequest r{QUrl(*d.dohUrl)};
        r.setHeader(QNetworkRequest::ContentTypeHeader, "application/dns-message");
        auto* reply = net.post(r, q);
        test::spinUntil([reply] { return reply->isFinished(); });
        reply->deleteLater();
    }
    test::await(scope->read(ipRegistrarProvider).refreshStatus());

    bool ok = true;
    const std::pair<const char*, const char*> pages[] = {
        {"features/services/ServicesScreen.qml", "services"},
        {"features/services/FiltersScreen.qml", "filters"},
        {"features/devices/DevicesScreen.qml", "devices"},
        {"features/devices/AddressesScreen.qml", "addresses"},
        {"features/logs/QueryLogsScreen.qml", "logs"},
        {"features/consoles/ConsolesScreen.qml", "consoles"}};
    for (bool dark : {true, false})
        for (const auto& [page, name] : pages)
            for (const QSize size : {QSize(1100, 680), QSize(400, 640)}) {
                const QString out =
                    dir + "/" + name + (size.width() < 600 ? "_small" : "") + (dark ? "" : "_light") + ".png";
                ok &= offscreen::renderQml(
                    *scope,
                    QByteArray("Loader { anchors.fill: parent; source: \"qrc:/qt/qml/Quelbor/App/") + page +
                        "\" }",
                    out, dark, size, 1500);
            }
    return ok;
}

// The compact home in each look of the connection, signed in to the
// development service (in process), at a phone-like and a short window.
bool renderHome(const QString& dir) {
    dev::DevService service{dev::DevService::Options{}};
    if (!service.start())
        return false;
    auto scope = test::appScope(SharedPreferences::inMemory(), service.baseUrl(), QJsonObject{});
    auto& api = scope->read(apiClientProvider);
    const QJsonObject login{{"phone", "09123456789"}, {"password", "demo1234"}};
    test::await(
        scope->read(sessionProvider)
            .acceptTokens(*TokenPair::fromJson(test::await(api.post("/api/user/auth/login", login)))));
    test::await(scope->read(ipRegistrarProvider).refreshStatus());
    auto& home = scope->read(homeProvider);
    EngineState connected;
    connected.phase = ConnectionPhase::connected;
    connected.dohHost = QStringLiteral("dns.quelbor.test");
    connected.connectedAt = QDateTime::currentDateTime().addSecs(-(3600 + 125));
    connected.queriesAnswered = 1284;
    connected.latency = std::chrono::milliseconds(42);
    EngineState failed = EngineState::failure(EngineFault::portInUse, defaultAdvice(EngineFault::portInUse));
    failed.notice = QStringLiteral("مسیر ویژه آماده نشد؛ فعلاً فقط DNS وصل شد.");
    EngineState starting;
    starting.phase = ConnectionPhase::starting;
    const std::pair<const char*, EngineState> states[] = {{"off", EngineState::initial()},
                                                          {"connected", connected},
                                                          {"failed", failed},
                                                          {"starting", starting}};
    bool ok = true;
    for (bool dark : {true, false})
        for (const auto& [name, state] : states)
            for (const QSize size : {QSize(400, 860), QSize(360, 640)}) {
                home.onEngineState(state);
                const QString out = dir + "/home_" + name + (size.height() < 700 ? "_short" : "") +
                                    (dark ? "" : "_light") + ".png";
                ok &= offscreen::renderQml(*scope, "HomeScreen { anchors.fill: parent }", out, dark, size,
                                           1200);
            }
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screens");
    QDir().mkpath(dir);
    // "home" as the second argument renders the compact home alone.
    if (argc > 2 && QByteArray(argv[2]) == "home")
        return renderHome(dir) ? 0 : 1;
    if (qEnvironmentVariable("QUELBOR_RENDER_ONLY") == QLatin1String("route"))
        return renderRouteScreens(dir) ? 0 : 1;
    if (qEnvironmentVariable("QUELBOR_RENDER_ONLY") == QLatin1String("account"))
        return renderAccountScreens(dir) ? 0 : 1;
    const QJsonObject update{{"force_update", true},
                             {"latest_version", "2.4.0"},
                             {"download_url", "https://quelbor.ir/download"},
                             {"changelog", "پایداری بیشتر اتصال و رفع چند اشکال."}};
    bool ok = true;
    for (bool dark : {true, false}) {
        const QString suffix = dark ? "" : "_light";
        ok &= render("core/SplashScreen.qml", {}, dir + "/splash" + suffix + ".png", dark);
        ok &= render("features/gate/MaintenanceScreen.qml", {{"maintenance", true}},
                     dir + "/maintenance" + suffix + ".png", dark);
        ok &= render("features/gate/BlockedScreen.qml", {{"blocked", true}},
                     dir + "/blocked" + suffix + ".png", dark);
        ok &= render("features/gate/ForceUpdateScreen.qml", update, dir + "/update" + suffix + ".png", dark);
        const std::pair<const char*, const char*> entries[] = {
            {"sign_in", "features/auth/SignInScreen.qml"},
            {"intro", "features/onboarding/IntroScreen.qml"},
            {"welcome", "features/onboarding/UpgradeWelcomeScreen.qml"},
        };
        // The widest common window and the smallest the frame allows.
        const std::pair<const char*, QSize> sizes[] = {{"wide", {1280, 800}}, {"narrow", {880, 600}}};
        for (const auto& [name, child] : entries)
            for (const auto& [width, size] : sizes)
                ok &= render("desktop/pages/DeskAuthFrame.qml", {},
                             dir + "/" + name + "_" + width + suffix + ".png", dark, size,
                             {{"childPage", child}});
    }
    // The exit picker over a sample status, the second server chosen.
    const auto exits = [](ProviderScope& scope) {
        scope.overrideWith<KestrivonPicker>(kestrivonPickerProvider, [](ProviderScope&) {
            auto status = std::make_shared<KestrivonStatusSource>([]() -> QCoro::Task<KestrivonStatus> {
                co_return KestrivonStatus::fromJson(QJsonDocument::fromJson(R"({"auto_exit":"de","exits":[
                        {"id":"de","country":"آلمان","country_code":"DE","datacenter":"فرانکفورت","up":true,"ping_ms":84},
                        {"id":"nl","country":"هلند","country_code":"NL","datacenter":"آمستردام","up":true,"ping_ms":97},
                        {"id":"tr","country":"ترکیه","country_code":"TR","datacenter":"استانبول","up":false},
                        {"id":"fi","country":"فنلاند","country_code":"FI","datacenter":"هلسینکی","ping_ms":240}]})")
                                                        .object());
            });
            return std::make_shared<KestrivonPicker>(
                [status](ProviderSubscription&) { return status; },
                [] { return std::optional<QString>(QStringLiteral("nl")); },
                [](KestrivonStatusSource*, std::optional<QString>) -> QCoro::Task<ExitChoiceOutcome> {
                    co_return ExitChoiceOutcome{};
                });
        });
        scope.read(kestrivonPickerProvider).refresh(); // as the picker opens
    };
    // The dialog at its widest (720) and the sheet of the narrowest compact window.
    for (bool dark : {true, false}) {
        const QString theme = dark ? QString() : QStringLiteral("_light");
        ok &= render("features/kestrivon/KestrivonExitPanel.qml", {}, dir + "/exit_picker" + theme + ".png",
                     dark, {720, 760}, {{"dialog", true}}, exits);
        ok &= render("features/kestrivon/KestrivonExitPanel.qml", {},
                     dir + "/exit_picker_sheet" + theme + ".png", dark, {360, 900}, {}, exits);
    }
    ok &= renderAccountScreens(dir);
    ok &= renderHome(dir);
    ok &= renderRouteScreens(dir);
    return ok ? 0 : 1;
}
