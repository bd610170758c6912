// Renders the desktop route page against the development service in both
// palettes: the top and the end of the page at the default and the smallest
// window, two columns on a wide window, and the offer of an account without
// the route: route_page_render <output folder>. Prints layout faults.
#include "app/app_test_support.h"
#include "app/core/router.h"
#include "app/desktop/widgets/desk_theme.h"
#include "app/features/auth/sign_in_controller.h"
#include "app/features/onboarding/onboarding_flags.h"
#include "app/quelbor_app.h"
#include "app/ui_kit/kit_context.h"
#include "tests/support/layout_check.h"
#include "tests/support/qt_test.h"
#include "tools/devservice/dev_service.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdio>

using namespace quelbor;
using namespace std::chrono_literals;

namespace {

QQuickItem* findItem(QQuickItem* root, const QString& name) {
    if (root->objectName() == name)
        return root;
    for (auto* child : root->childItems())
        if (auto* found = findItem(child, name))
            return found;
    return nullptr;
}

int renderAll(ProviderScope& scope, const QString& dir, bool dark, const QString& tag) {
    QQmlEngine engine;
    attachScope(engine, scope);
    kit::installKit(engine, {.motionPolicy = nullptr,
                             .haptics = nullptr,
                             .colorScheme = nullptr,
                             .theme = dark ? desk::DeskTheme::darkTheme() : desk::DeskTheme::lightTheme()});
    QuelborApp::registerQmlTypes();
    QQmlComponent component(&engine, QUrl("qrc:/qt/qml/Quelbor/App/desktop/frame/DeskFrame.qml"));
    std::unique_ptr<QObject> object(component.beginCreate(engine.rootContext()));
    auto* frame = qobject_cast<QQuickItem*>(object.get());
    if (!frame) {
        std::fprintf(stderr, "DeskFrame: %s\n", qPrintable(component.errorString()));
        return 1;
    }
    QQmlProperty(frame, "LayoutMirroring.enabled", qmlContext(frame)).write(true);
    QQmlProperty(frame, "LayoutMirroring.childrenInherit", qmlContext(frame)).write(true);
    component.completeCreate();
    QQuickWindow window;
    window.setColor(Qt::black);
    frame->setParentItem(window.contentItem());
    window.show();
    auto& router = scope.read(routerProvider);
    int faults = 0;
    const std::pair<const char*, QSize> sizes[] = {
        {"", {1100, 720}}, {"_smallest", {880, 600}}, {"_wide", {1600, 900}}};
    for (const auto& [sizeName, size] : sizes) {
        window.resize(size);
        frame->setSize(size);
        router.go("/home");
        test::spinFor(200ms);
        router.go("/route");
        test::spinFor(1500ms);
        auto* scroll = findItem(window.contentItem(), "pageScroll");
        for (const char* part : {"top", "end"}) {
            if (scroll && QByteArray(part) == "end")
                scroll->setProperty(
                    "contentY", std::max(0.0, scroll->property("contentHeight").toReal() - scroll->height()));
            test::spinFor(400ms);
            const QString out =
                dir + "/route_" + tag + "_" + part + sizeName + (dark ? "" : "_light") + ".png";
            std::printf("%s %s\n", window.grabWindow().save(out) ? "wrote" : "FAILED", qPrintable(out));
            for (const QString& fault : test::layoutFaults(window.contentItem())) {
                std::printf("  layout: %s\n", qPrintable(fault));
                ++faults;
            }
        }
        if (scroll)
            scroll->setProperty("contentY", 0);
    }
    frame->setParentItem(nullptr);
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
        test::await(scope->read(introProvider).finish());
        auto& flow = scope->read(signInProvider);
        test::await(flow.submitPhone(QString::fromLatin1(dev::DevService::demoPhone)));
        test::await(flow.submitPassword(QString::fromLatin1(dev::DevService::demoPassword)));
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
