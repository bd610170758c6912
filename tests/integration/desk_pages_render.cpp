// Renders the desktop frame on each of its five branches, signed in with the
// development service's demo account, in both palettes at the default and the
// smallest window, and checks each page's layout from its items' bounds:
//   desk_pages_render <output folder> [--check]
// With --check it fails when a page overflows or overlaps (the ctest run);
// with --connected it also renders the home page in a connected state.
#include "app/app_test_support.h"
#include "app/core/router.h"
#include "app/desktop/widgets/desk_theme.h"
#include "app/features/auth/sign_in_controller.h"
#include "app/features/billing/billing_repository.h"
#include "app/features/billing/subscription_controller.h"
#include "app/features/home/desk_home.h"
#include "app/features/kestrivon/kestrivon.h"
#include "app/features/onboarding/onboarding_flags.h"
#include "app/features/shell/desk_shell.h"
#include "app/quelbor_app.h"
#include "app/render_support.h"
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

// Used for the file names by the same index that picks the path from deskBranchPaths, so both
// lists must keep the same order or a page is saved under another's name.
const QStringList branchNames{"home", "route", "services", "subscription", "account"};

// The result of one pass: `saved` turns false for good at the first page image that cannot be
// written, and `faults` adds up over all pages and sizes.
struct Outcome {
    bool saved = true;
    int faults = 0;
};

// Searches depth first and returns the first visible match, or null when there is none. A hidden
// item is skipped with everything below it, so the scroll area of a branch that is not on show is
// never returned.
QQuickItem* shownPageScroll(QQuickItem* in) {
    for (QQuickItem* child : in->childItems()) {
        if (!child->isVisible())
            continue;
        if (child->objectName() == QLatin1String("pageScroll"))
            return child;
        if (QQuickItem* hit = shownPageScroll(child))
            return hit;
    }
    return nullptr;
}

// `tag` names the files; `homeOnly`: the home page alone.
Outcome renderAll(ProviderScope& scope, const QString& dir, bool dark, const QString& tag = {},
                  bool homeOnly = false) {
    // Declared before the frame and the window because locals are destroyed in reverse order: the
    // QML engine has to outlive the objects made from it.
    QQmlEngine engine;
    std::unique_ptr<QObject> object = offscreen::deskFrame(engine, scope, dark);
    auto* frame = qobject_cast<QQuickItem*>(object.get());
    // A frame that could not be made counts as not saved, which makes the whole run fail even
    // without --check.
    if (!frame)
        return {false, 0};
    QQuickWindow window;
    window.setColor(Qt::black);
    frame->setParentItem(window.contentItem());
    window.show();
    auto& router = scope.read(routerProvider);
    Outcome outcome;
    const std::pair<const char*, QSize> sizes[] = {{"", {1100, 720}}, {"_smallest", {880, 600}}};
    for (const auto& [sizeName, size] : sizes) {
        window.resize(size);
        // The frame is only parented to the window's content item, which does not size it, so it
        // is given the new size as well.
        frame->setSize(size);
        for (int i = 0; i < (homeOnly ? 1 : branchNames.size()); ++i) {
            router.go(deskBranchPaths.at(static_cast<std::size_t>(i)));
            // Lets the event loop run so that the page change and its loading can settle; a grab
            // made too early could show a half-changed page.
            test::spinFor(1200ms);
            // The services page with the tag "_subscribed", at the smallest size in the light
            // palette, becomes page_services_subscribed_smallest_light.png. The dark palette and
            // the default size add nothing to the name.
            const QString out =
                dir + "/page_" + branchNames[i] + tag + sizeName + (dark ? "" : "_light") + ".png";
            const bool saved = window.grabWindow().save(out);
            std::printf("%s %s\n", saved ? "wrote" : "FAILED", qPrintable(out));
            outcome.saved &= saved;
            for (const QString& fault : test::layoutFaults(window.contentItem())) {
                std::printf("  layout: %s\n", qPrintable(fault));
                ++outcome.faults;
            }
            // A page taller than the window is also shown scrolled to its end.
            if (QQuickItem* scroll = shownPageScroll(window.contentItem())) {
                // The furthest scroll position: content 1000 high in an area of 640 gives 360. A
                // difference of up to 1 is treated as fitting, so rounding does not cause a second
                // image.
                const qreal end = scroll->property("contentHeight").toReal() - scroll->height();
                if (end > 1) {
                    scroll->setProperty("contentY", end);
                    test::spinFor(300ms);
                    const QString endOut = QString(out).replace(".png", "_end.png");
                    std::printf("%s %s\n", window.grabWindow().save(endOut) ? "wrote" : "FAILED",
                                qPrintable(endOut));
                    // Back to the top, so that a later visit to the same page does not start
                    // scrolled down.
                    scroll->setProperty("contentY", 0);
                }
            }
        }
    }
    // The router belongs to the scope, which lives on after this call, so the next pass would
    // otherwise begin on the last branch shown here.
    router.go(deskBranchPaths.front());
    test::spinFor(200ms);
    // `object` owns the frame and outlives the window, so the frame is detached before the window
    // is destroyed.
    frame->setParentItem(nullptr);
    return outcome;
}

} // namespace

int main(int argc, char** argv) {
    // Both variables must be set before the application object and the first window exist, since
    // Qt reads them when it picks its platform plugin and its scene graph backend. With these
    // values no display or GPU is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    // The folder is taken by position and the options are read from the second argument on, so the
    // folder has to be given whenever an option is.
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screens/pages");
    bool check = false, connected = false;
    for (int i = 2; i < argc; ++i) {
        check |= QByteArray(argv[i]) == "--check";
        connected |= QByteArray(argv[i]) == "--connected";
    }
    QDir().mkpath(dir);
    dev::DevService service{dev::DevService::Options{}};
    if (!service.start())
        return 1;
    // Preferences held in memory keep one run's settings from reaching the next.
    auto scope = test::appScope(SharedPreferences::inMemory(), service.baseUrl());
    test::await(scope->read(introProvider).finish());
    auto& flow = scope->read(signInProvider);
    // The phone number has to be submitted before the password, and each step is awaited before
    // the next begins.
    test::await(flow.submitPhone(QString::fromLatin1(dev::DevService::demoPhone)));
    test::await(flow.submitPassword(QString::fromLatin1(dev::DevService::demoPassword)));
    Outcome all;
    for (bool dark : {true, false}) {
        const Outcome o = renderAll(*scope, dir, dark);
        all.saved &= o.saved;
        all.faults += o.faults;
    }
    // Once more with a paid subscription, bought from the wallet after the gift cards.
    auto& billing = scope->read(billing::billingRepositoryProvider);
    // The gifts are redeemed first because the invoice below is paid from the wallet.
    for (const char* gift : {"GIFT-1000-2000-3000", "GIFT-5000-6000-7000"})
        test::await(billing.redeemGift(QString::fromLatin1(gift)));
    const auto invoice = test::await(billing.createInvoice(std::nullopt, billing::BillingPeriod::monthly, 2));
    test::await(billing.payFromWallet(invoice.id));
    // The purchase went through the repository directly, so the controller is told to load the
    // subscription again before the pages are drawn.
    test::await(scope->read(billing::subscriptionControllerProvider).refresh());
    for (bool dark : {true, false}) {
        const Outcome o = renderAll(*scope, dir, dark, "_subscribed");
        all.saved &= o.saved;
        all.faults += o.faults;
    }
    if (connected) {
        EngineState live;
        live.phase = ConnectionPhase::connected;
        // 3725 s ago is 1 h 2 min 5 s, so a duration drawn from it has hours, minutes and seconds
        // to show.
        live.connectedAt = QDateTime::currentDateTimeUtc().addSecs(-3725);
        live.queriesAnswered = 18342;
        live.queriesBlocked = 127;
        live.latency = std::chrono::milliseconds(42);
        live.kestrivon = live.kestrivonUp = true;
        // The setting is switched on to agree with the state above, and put back after the pass.
        // No engine connects here: the home page is handed this state as a preview.
        test::await(scope->read(kestrivonSettingsProvider).setEnabled(true));
        scope->read(deskHomeProvider).previewEngineState(live);
        for (bool dark : {true, false}) {
            const Outcome o = renderAll(*scope, dir, dark, QStringLiteral("_connected"), true);
            all.saved &= o.saved;
            all.faults += o.faults;
        }
        scope->read(deskHomeProvider).previewEngineState(std::nullopt);
        test::await(scope->read(kestrivonSettingsProvider).setEnabled(false));
    }
    std::printf("%d layout faults\n", all.faults);
    // Faults are always printed but count only with --check: 3 faults exit with 0 without it and
    // with 1 with it. An image that was not saved fails either way.
    return all.saved && (!check || all.faults == 0) ? 0 : 1;
}
