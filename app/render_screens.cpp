// Renders the splash, the three gate screens and the entry screens in their
// brand frame (wide and narrow windows) offscreen to PNG files, to look at them
// as a user would: quelbor_render_screens <output folder>.
#include "app/app_test_support.h"
#include "app/quelbor_app.h"
#include "app/ui_kit/kit_context.h"

#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <cstdio>

using namespace quelbor;

namespace {

void spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool render(const QString& page, const QJsonObject& gate, const QString& out, bool dark,
            QSize size = {1100, 680}, const QVariantMap& properties = {}) {
    auto prefs = SharedPreferences::inMemory();
    auto scope = test::appScope(prefs, "http://127.0.0.1:9", gate);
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

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screens");
    QDir().mkpath(dir);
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
    return ok ? 0 : 1;
}
