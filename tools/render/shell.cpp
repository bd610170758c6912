// The shell group: the desktop frame in both desktop palettes, signed out
// (the sign-in inside the frame), signed in on each branch, the settings
// screen, the palette, a wide and the smallest window (shell_<name>.png).
#include "app/core/router.h"
#include "app/features/onboarding/onboarding_flags.h"
#include "app/features/shell/desk_shell.h"
#include "app/net/session.h"
#include "tests/support/app_test_support.h"
#include "tests/support/desk_frame_host.h"
#include "tools/render/offscreen.h"

namespace quelbor::render {

namespace {

bool renderShell(bool dark) {
    auto prefs = SharedPreferences::inMemory();
    auto scope = test::appScope(prefs, "http://127.0.0.1:9", QJsonObject{});
    test::DeskFrameHost host(*scope, dark);
    if (!host.frame) {
        std::fprintf(stderr, "DeskFrame: %s\n", qPrintable(host.error));
        return false;
    }
    host.resize({1100, 720});
    auto& router = scope->read(routerProvider);
    bool ok = true;
    const auto shot = [&](const QString& name) {
        settle(std::chrono::milliseconds(900));
        ok &= shoot(host.window, QStringLiteral("shell_") + name + palette(dark));
    };
    test::spinUntil([&] { return router.location() != "/"; }, std::chrono::seconds(3));
    shot("signed_out");
    test::await(scope->read(introProvider).finish());
    test::await(scope->read(sessionProvider).acceptTokens({"access", "refresh"}));
    test::spinUntil([&] { return router.location() == "/home"; }, std::chrono::seconds(3));
    const QStringList names{"home", "route", "services", "subscription", "account"};
    for (int i = 0; i < 5; ++i) {
        router.go(deskBranchPaths.at(static_cast<std::size_t>(i)));
        shot(names[i]);
    }
    router.go("/account/settings");
    shot("settings");
    // A kit list page inside the shell, over the backdrop.
    router.go("/account/devices");
    shot("devices");
    router.go("/home");
    scope->read(deskShellProvider).openPalette();
    shot("palette");
    scope->read(deskShellProvider).paletteClosed();
    host.resize({1280, 760});
    shot("wide");
    host.resize({880, 600});
    shot("smallest");
    router.go("/account/devices");
    shot("devices_smallest");
    return ok;
}

} // namespace

bool shell(Run& run) {
    bool ok = true;
    for (bool dark : run.palettes())
        ok &= renderShell(dark);
    return ok;
}

} // namespace quelbor::render
