// The account group: the account's DNS screens (services, filters, devices,
// addresses, query logs, consoles) with data from the development service in
// process, wide and small.
#include "app/features/dns/device_repository.h"
#include "app/features/identity/ip_registrar.h"
#include "tests/support/app_test_support.h"
#include "tools/devservice/dev_service.h"
#include "tools/render/offscreen.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace quelbor::render {

bool account(Run& run) {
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

    // A new screen is one line here.
    const std::pair<const char*, const char*> screens[] = {
        {"features/services/ServicesScreen.qml", "services"},
        {"features/services/FiltersScreen.qml", "filters"},
        {"features/devices/DevicesScreen.qml", "devices"},
        {"features/devices/AddressesScreen.qml", "addresses"},
        {"features/logs/QueryLogsScreen.qml", "logs"},
        {"features/consoles/ConsolesScreen.qml", "consoles"},
        {"features/account/AccountScreen.qml", "account_hub"},
        {"features/account/ProfileScreen.qml", "profile"},
        {"features/settings/SettingsScreen.qml", "settings"}};
    bool ok = true;
    for (bool dark : run.palettes())
        for (const auto& [file, name] : screens)
            for (const QSize size : {QSize(1100, 680), QSize(400, 640)})
                ok &= renderQml(*scope, page(QString::fromLatin1(file)),
                                name + QString(size.width() < 600 ? "_small" : "") + palette(dark), dark,
                                size, 1500);
    // A service's exit nodes, names with and without a line under them.
    const QByteArray nodes = "Item { anchors.fill: parent\n ServicesScreen { anchors.fill: parent }\n"
                             " NodePickerSheet { id: s; serviceId: 1 }\n"
                             " Timer { interval: 100; running: true; onTriggered: s.open() } }";
    for (bool dark : run.palettes())
        ok &= renderQml(*scope, nodes, "node_picker" + palette(dark), dark, {400, 760}, 1500);
    return ok;
}

} // namespace quelbor::render
