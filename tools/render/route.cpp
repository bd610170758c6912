// The route group: the compact layout's route screen, application picker,
// route card (narrow and in its wide pairing) and exit sheet over a sample
// account (a connected route, a month half used, two packs, three exits,
// discovered applications with icons and two of them chosen), then the
// desktop route page (route_page.cpp).
#include "app/features/kestrivon/helper/windows_kestrivon.h"
#include "app/features/kestrivon/route_control.h"
#include "tests/support/app_test_support.h"
#include "tools/render/offscreen.h"

#include <QBuffer>
#include <QImage>
#include <QJsonDocument>
#include <QPainter>

namespace quelbor::render {

bool routePage(Run& run); // route_page.cpp

namespace {

class SampleApi : public KestrivonApi {
public:
    SampleApi()
        : KestrivonApi(nullptr) {}
    QCoro::Task<KestrivonStatus> status() override {
        co_return KestrivonStatus::fromJson(QJsonDocument::fromJson(R"({
            "eligible": true, "ready": true, "quota_bytes": 21474836480, "used_bytes": 9663676416,
            "left_bytes": 11811160064, "extra_bytes": 5368709120, "warn": false, "max_devices": 2,
            "rate_kbps": 20000, "devices": [{"id": 7, "exit": null}],
            "packs": [{"id": "p5", "gb": 5, "toman": 150000}, {"id": "p20", "gb": 20, "toman": 450000}],
            "auto_exit": "de",
            "exits": [
              {"id": "de", "country": "آلمان", "country_code": "DE", "datacenter": "فرانکفورت", "up": true, "ping_ms": 84},
              {"id": "nl", "country": "هلند", "country_code": "NL", "datacenter": "آمستردام", "up": true, "ping_ms": 97},
              {"id": "tr", "country": "ترکیه", "country_code": "TR", "datacenter": "استانبول", "up": false}]})")
                                                .object());
    }
    QCoro::Task<QStringList> supported() override {
        co_return QStringList{"Valorant", "Counter-Strike 2", "Discord", "Dota 2", "Fortnite", "PUBG"};
    }
    QCoro::Task<QList<KestrivonProfile>> listed() override {
        co_return QList<KestrivonProfile>{{{}, "Valorant", {"valorant.exe"}},
                                          {{}, "Counter-Strike 2", {"cs2.exe"}},
                                          {{}, "Discord", {"discord.exe"}}};
    }
};

QByteArray samplePng(QColor colour, const QString& letter) {
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(colour);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(4, 4, 56, 56), 14, 14);
    p.setPen(Qt::white);
    QFont f;
    f.setPixelSize(30);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRectF(4, 4, 56, 56), Qt::AlignCenter, letter);
    p.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

class SamplePlatform : public KestrivonPlatform {
public:
    QCoro::Task<std::optional<KestrivonUsage>> usage() override {
        KestrivonUsage u;
        u.rateUp = 48 * 1024;
        u.rateDown = 3 * 1024 * 1024;
        u.apps = {{"cs2.exe", 412LL << 20, "Counter-Strike 2", 38LL << 20},
                  {"", 22LL << 20, "Discord", 9LL << 20}};
        co_return u;
    }
    QCoro::Task<QList<PickableApp>> apps() override {
        co_return QList<PickableApp>{
            {"discord.exe|discordcanary.exe|discordptb.exe", "Discord", false,
             QString("/opt/discord/discord.exe")},
            {"cs2.exe", "Counter-Strike 2", true, QString("/games/cs2/cs2.exe")},
            {"valorant.exe", "VALORANT", true, std::nullopt},
            {"terraria.exe", "Terraria", true, std::nullopt},
            {"eldenring.exe", "ELDEN RING", true, QString("/games/er/eldenring.exe")},
            {"firefox.exe", "Firefox", false, std::nullopt},
            {"code.exe", "Visual Studio Code", false, std::nullopt}};
    }
    QCoro::Task<QHash<QString, QByteArray>> icons(QList<PickableApp>) override {
        co_return QHash<QString, QByteArray>{
            {"discord.exe|discordcanary.exe|discordptb.exe", samplePng(QColor("#5865F2"), "D")},
            {"cs2.exe", samplePng(QColor("#DE9B35"), "C")},
            {"eldenring.exe", samplePng(QColor("#8A7650"), "E")}};
    }
    QCoro::Task<bool> applyApps(QStringList) override { co_return true; }
};

class SampleConnection : public RouteConnection {
public:
    EngineState state() const override {
        EngineState s;
        s.phase = ConnectionPhase::connected;
        s.kestrivon = true;
        s.kestrivonUp = true;
        return s;
    }
    QCoro::Task<> disconnect() override { co_return; }
    QCoro::Task<> connect() override { co_return; }
};

} // namespace

bool route(Run& run) {
    auto prefs = SharedPreferences::inMemory();
    prefs->setBool(kestrivon_keys::enabled, true);
    prefs->setStringList(kestrivon_keys::apps, {"cs2.exe", "eldenring.exe", "gone.exe"});
    auto scope = test::appScope(prefs, "http://127.0.0.1:9", QJsonObject{});
    scope->overrideWithValue<KestrivonApi>(kestrivonApiProvider, std::make_shared<SampleApi>());
    scope->overrideWithValue<KestrivonPlatform>(kestrivonPlatformProvider,
                                                std::make_shared<SamplePlatform>());
    scope->overrideWithValue<RouteConnection>(routeConnectionProvider, std::make_shared<SampleConnection>());

    const QByteArray loader = "Loader { anchors.fill: parent; source: \"qrc:/qt/qml/Quelbor/App/";
    const QByteArray card =
        "Rectangle { anchors.fill: parent; color: AppPaletteContext.colors.background }\nColumn { width: parent.width; y: 24; KestrivonCard { width: parent.width } }";
    const QByteArray sheet = "Item { anchors.fill: parent; KestrivonExitSheet { id: s }\n"
                             "Timer { interval: 100; running: true; onTriggered: s.open() } }";
    const struct {
        QByteArray qml;
        const char* name;
        QSize size;
    } scenes[] = {
        // a new scene is one line here
        {loader + "features/kestrivon/screens/KestrivonScreen.qml\" }", "route_screen", {400, 1640}},
        {loader + "features/kestrivon/screens/KestrivonScreen.qml\" }", "route_screen_small", {360, 640}},
        {loader + "features/kestrivon/screens/KestrivonAppsScreen.qml\" }", "route_apps", {400, 1200}},
        {loader + "features/kestrivon/screens/KestrivonAppsScreen.qml\" }", "route_apps_small", {360, 640}},
        {card, "route_card", {400, 200}},
        {card, "route_card_wide", {900, 260}},
        {sheet, "route_exit_sheet", {400, 760}},
        {sheet, "route_exit_dialog", {900, 700}},
    };
    bool ok = true;
    for (bool dark : run.palettes())
        for (const auto& s : scenes)
            ok &= renderQml(*scope, s.qml, s.name + palette(dark), dark, s.size, 1200);
    return routePage(run) && ok;
}

} // namespace quelbor::render
