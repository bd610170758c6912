// Renders the desktop route page against the development service in both
// palettes: the top and the end of the page at the default and the smallest
// window, two columns on a wide window, and the offer of an account without
// the route: route_page_render <output folder>. Prints layout faults.
#include "app/app_test_support.h"
#include "app/core/router.h"
#include "tests/support/desk_frame_host.h"
#include "tests/support/layout_check.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdio>

using namespace quelbor;
using namespace std::chrono_literals;

namespace {

int renderAll(ProviderScope& scope, const QString& dir, bool dark, const QString& tag) {
    test::DeskFrameHost host(scope, dark);
    if (!host.frame) {
        std::fprintf(stderr, "DeskFrame: %s\n", qPrintable(host.error));
        return 1;
    }
    auto& router = scope.read(routerProvider);
    int faults = 0;
    const std::pair<const char*, QSize> sizes[] = {
        {"", {1100, 720}}, {"_smallest", {880, 600}}, {"_wide", {1600, 900}}};
    for (const auto& [sizeName, size] : sizes) {
        host.resize(size);
        router.go("/home");
        test::spinFor(200ms);
        router.go("/route");
        test::spinFor(1500ms);
        auto* scroll = host.find("pageScroll");
        for (const char* part : {"top", "end"}) {
            if (scroll && QByteArray(part) == "end")
                scroll->setProperty(
                    "contentY", std::max(0.0, scroll->property("contentHeight").toReal() - scroll->height()));
            test::spinFor(400ms);
            const QString out =
                dir + "/route_" + tag + "_" + part + sizeName + (dark ? "" : "_light") + ".png";
            std::printf("%s %s\n", host.window.grabWindow().save(out) ? "wrote" : "FAILED", qPrintable(out));
            for (const QString& fault : test::layoutFaults(host.window.contentItem())) {
                std::printf("  layout: %s\n", qPrintable(fault));
                ++faults;
            }
        }
        if (scroll)
            scroll->setProperty("contentY", 0);
    }
    return faults;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screens/route");
    QDir().mkpath(dir);
    dev::DevService service{dev::DevService::Options{}};
    if (!service.start())
        return 1;
    int faults = 0;
    for (bool eligible : {true, false}) {
        auto scope = test::appScope(SharedPreferences::inMemory(), service.baseUrl());
        test::signInDemo(*scope);
        auto client = scope->get(apiClientProvider);
        // The development switch of the account's route answers.
        const QJsonObject answers{
            {"eligible", eligible}, {"quota_bytes", 50LL << 30}, {"left_bytes", eligible ? 4LL << 30 : 0LL}};
        test::await(client->post(QStringLiteral("/dev/kestrivon"), answers));
        for (bool dark : {true, false})
            faults += renderAll(*scope, dir, dark, eligible ? "eligible" : "offer");
    }
    std::printf("%d layout faults\n", faults);
    return 0;
}
