// Renders the desktop frame offscreen to PNG files in both desktop palettes:
// signed out (the sign-in inside the frame), signed in on each branch, the
// settings screen, the palette, and the smallest window.
//   quelbor_render_shell <output folder>
#include "app/app_test_support.h"
#include "app/core/router.h"
#include "app/desktop/widgets/desk_theme.h"
#include "app/features/onboarding/onboarding_flags.h"
#include "app/features/shell/desk_shell.h"
#include "app/net/session.h"
#include "app/quelbor_app.h"
#include "app/render_support.h"
#include "app/ui_kit/kit_context.h"

#include "tests/support/qt_test.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdio>

using namespace quelbor;

namespace {

bool renderAll(const QString& dir, bool dark) {
    auto prefs = SharedPreferences::inMemory();
    auto scope = test::appScope(prefs, "http://127.0.0.1:9", QJsonObject{});
    QQmlEngine engine;
    std::unique_ptr<QObject> object = offscreen::deskFrame(engine, *scope, dark);
    auto* frame = qobject_cast<QQuickItem*>(object.get());
    if (!frame)
        return false;
    QQuickWindow window;
    window.resize(1100, 720);
    window.setColor(Qt::black);
    frame->setParentItem(window.contentItem());
    frame->setSize(window.size());
    window.show();
    auto& router = scope->read(routerProvider);
    const QString suffix = dark ? "" : "_light";
    bool ok = true;
    const auto shot = [&](const QString& name) {
        test::spinFor(std::chrono::milliseconds(900));
        const QString out = dir + "/shell_" + name + suffix + ".png";
        const bool saved = window.grabWindow().save(out);
        std::printf("%s %s\n", saved ? "wrote" : "FAILED", qPrintable(out));
        ok &= saved;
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
    window.resize(1280, 760);
    frame->setSize(window.size());
    shot("wide");
    window.resize(880, 600);
    frame->setSize(window.size());
    shot("smallest");
    router.go("/account/devices");
    shot("devices_smallest");
    frame->setParentItem(nullptr);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screens");
    QDir().mkpath(dir);
    bool ok = true;
    for (bool dark : {true, false})
        ok &= renderAll(dir, dark);
    return ok ? 0 : 1;
}
