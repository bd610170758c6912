// Renders the support page (with a ticket) and the referral page to PNG in both
// palettes, right to left, against the development service in process, wide
// and at the narrowest window: support_render_screens <output folder>.
#include "app/app_test_support.h"
#include "app/features/auth/sign_in_controller.h"
#include "app/features/tickets/tickets_controller.h"
#include "app/quelbor_app.h"
#include "app/ui_kit/kit_context.h"
#include "tests/support/qt_test.h"
#include "tools/devservice/dev_service.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdio>

using namespace quelbor;
using namespace std::chrono_literals;

namespace {

bool shot(ProviderScope& scope, bool dark, const QString& out, const QString& screen, QSize size) {
    QQmlEngine engine;
    attachScope(engine, scope);
    kit::installKit(engine);
    QuelborApp::registerQmlTypes();
    QQmlComponent theme(&engine);
    theme.setData(QByteArray("import Quelbor.Kit\nimport QtQml\nQtObject { Component.onCompleted: "
                             "AppTheme.current = AppTheme.") +
                      (dark ? "dark }" : "light }"),
                  QUrl());
    std::unique_ptr<QObject> themeSetter(theme.create());
    QQmlComponent component(&engine);
    component.setData(("import QtQuick\nimport Quelbor.Kit\nimport Quelbor.App\n"
                       "QSnackHost { LayoutMirroring.enabled: true; LayoutMirroring.childrenInherit: true\n" +
                       screen + " { anchors.fill: parent } }\n")
                          .toUtf8(),
                      QUrl("qrc:/render/support.qml"));
    std::unique_ptr<QObject> object(component.create());
    auto* item = qobject_cast<QQuickItem*>(object.get());
    if (!item) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(screen), qPrintable(component.errorString()));
        return false;
    }
    QQuickWindow window;
    window.resize(size);
    window.setColor(dark ? QColor("#0b0d0e") : QColor("#f3f4f2"));
    item->setParentItem(window.contentItem());
    item->setSize(window.size());
    window.show();
    test::spinFor(1500ms);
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
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screens/support");
    QDir().mkpath(dir);
    dev::DevService service{dev::DevService::Options{}};
    if (!service.start())
        return 1;
    auto scope = test::appScope(SharedPreferences::inMemory(), service.baseUrl(), QJsonObject{});
    auto& flow = scope->read(signInProvider);
    test::await(flow.submitPhone(QString::fromLatin1(dev::DevService::demoPhone)));
    test::await(flow.submitPassword(QString::fromLatin1(dev::DevService::demoPassword)));
    auto tickets = scope->get(ticketsProvider);
    test::await(tickets->create(QStringLiteral("سرویس پخش فیلم باز نمی‌شود"),
                                "technical", QStringLiteral("قطعی سرویس پخش")));
    test::spinFor(1800ms); // the staff answer
    test::await(tickets->refresh());
    bool ok = true;
    const std::pair<const char*, QSize> sizes[] = {{"wide", {1100, 760}}, {"narrow", {480, 760}}};
    for (bool dark : {true, false})
        for (const auto& [width, size] : sizes)
            for (const auto& [name, screen] :
                 {std::pair{"tickets", "TicketsScreen"}, {"referral", "ReferralScreen"}})
                ok &= shot(*scope, dark, dir + "/" + name + "_" + width + (dark ? "" : "_light") + ".png",
                           screen, size);
    return ok ? 0 : 1;
}
