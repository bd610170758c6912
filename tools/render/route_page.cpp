// The desktop route page of the route group, against the development
// service: the top and the end of the page at the default and the smallest
// window, two columns on a wide window, and the offer of an account without
// the route (route_<eligible|offer>_<top|end>[_smallest|_wide].png).
#include "app/core/router.h"
#include "tests/support/app_test_support.h"
#include "tests/support/desk_frame_host.h"
#include "tools/devservice/dev_service.h"
#include "tools/render/offscreen.h"

using namespace std::chrono_literals;

namespace quelbor::render {

namespace {

bool renderRoutePage(ProviderScope& scope, bool dark, const QString& tag) {
    test::DeskFrameHost host(scope, dark);
    if (!host.frame) {
        std::fprintf(stderr, "DeskFrame: %s\n", qPrintable(host.error));
        return false;
    }
    auto& router = scope.read(routerProvider);
    bool ok = true;
    const std::pair<const char*, QSize> sizes[] = {
        {"", {1100, 720}}, {"_smallest", {880, 600}}, {"_wide", {1600, 900}}};
    for (const auto& [sizeName, size] : sizes) {
        host.resize(size);
        router.go("/home");
        settle(200ms);
        router.go("/route");
        settle(1500ms);
        // The route page's own scroll: the frame keeps other pages (hidden),
        // each with a scroll of the same name.
        QQuickItem* page = host.find("deskRoutePage");
        QQuickItem* scroll = page ? test::findItem(page, "pageScroll") : nullptr;
        if (!scroll || !scroll->isVisible()) {
            std::fprintf(stderr, "route page %s%s: no scroll of the shown page\n", qPrintable(tag), sizeName);
            ok = false;
            continue;
        }
        for (const char* part : {"top", "end"}) {
            if (QByteArray(part) == "end")
                scroll->setProperty(
                    "contentY", std::max(0.0, scroll->property("contentHeight").toReal() - scroll->height()));
            settle(400ms);
            ok &= shoot(host.window, QStringLiteral("route_") + tag + "_" + part + sizeName + palette(dark));
        }
        scroll->setProperty("contentY", 0);
    }
    return ok;
}

} // namespace

bool routePage(Run& run) {
    dev::DevService service{dev::DevService::Options{}};
    if (!service.start())
        return false;
    bool ok = true;
    for (bool eligible : {true, false}) {
        auto scope = test::appScope(SharedPreferences::inMemory(), service.baseUrl());
        test::signInDemo(*scope);
        auto client = scope->get(apiClientProvider);
        // The development switch of the account's route answers.
        const QJsonObject answers{
            {"eligible", eligible}, {"quota_bytes", 50LL << 30}, {"left_bytes", eligible ? 4LL << 30 : 0LL}};
        test::await(client->post(QStringLiteral("/dev/kestrivon"), answers));
        for (bool dark : run.palettes())
            ok &= renderRoutePage(*scope, dark, eligible ? "eligible" : "offer");
    }
    return ok;
}

} // namespace quelbor::render
