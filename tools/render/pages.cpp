// The pages group: the desktop frame on each of its five branches, signed in
// with the development service's demo account, at the default and the
// smallest window, the services page also at 1600 px
// (page_<branch>[_subscribed|_connected|_silent][_smallest|_wide].png; a page
// taller than the window also scrolled to its end, *_end.png): free, with a
// paid subscription, and the home page in a connected state. The home page is
// also rendered after a live change of palette (page_home_live[_light].png) and
// compared with a fresh start in that palette: any colour left from the first
// palette is a fault.
#include "app/core/router.h"
#include "app/features/billing/billing_repository.h"
#include "app/features/billing/subscription_controller.h"
#include "app/features/home/desk_home.h"
#include "app/features/kestrivon/kestrivon.h"
#include "app/features/shell/desk_shell.h"
#include "tests/support/app_test_support.h"
#include "tests/support/desk_frame_host.h"
#include "tools/devservice/dev_service.h"
#include "tools/render/offscreen.h"

using namespace std::chrono_literals;

namespace quelbor::render {

namespace {

const QStringList branchNames{"home", "route", "services", "subscription", "account"};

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
bool renderAll(ProviderScope& scope, bool dark, const QString& tag = {}, bool homeOnly = false) {
    test::DeskFrameHost host(scope, dark);
    if (!host.frame) {
        std::fprintf(stderr, "DeskFrame: %s\n", qPrintable(host.error));
        return false;
    }
    auto& router = scope.read(routerProvider);
    bool ok = true;
    // The services grid also maximised on a wide screen (its columns follow the width).
    const std::pair<const char*, QSize> sizes[] = {
        {"", {1100, 720}}, {"_smallest", {880, 600}}, {"_wide", {1600, 900}}};
    for (const auto& [sizeName, size] : sizes) {
        const bool wide = QLatin1String(sizeName) == QLatin1String("_wide");
        if (wide && homeOnly)
            continue;
        host.resize(size);
        for (int i = 0; i < (homeOnly ? 1 : branchNames.size()); ++i) {
            if (wide && branchNames[i] != QLatin1String("services"))
                continue;
            router.go(deskBranchPaths.at(static_cast<std::size_t>(i)));
            settle(1200ms);
            const QString name = QStringLiteral("page_") + branchNames[i] + tag + sizeName + palette(dark);
            ok &= shoot(host.window, name);
            // A page taller than the window is also shown scrolled to its end.
            if (QQuickItem* scroll = shownPageScroll(host.window.contentItem())) {
                const qreal end = scroll->property("contentHeight").toReal() - scroll->height();
                if (end > 1) {
                    scroll->setProperty("contentY", end);
                    settle(300ms);
                    ok &= shoot(host.window, name + QStringLiteral("_end"));
                    scroll->setProperty("contentY", 0);
                }
            }
        }
    }
    router.go(deskBranchPaths.front());
    settle(200ms);
    return ok;
}

// Home in the palette `dark` reached by a live change from the other one,
// against home started in it: the two pictures must be the same.
bool renderLive(ProviderScope& scope, bool dark) {
    auto& router = scope.read(routerProvider);
    const QString name = QStringLiteral("page_home_live") + palette(dark);
    if (!Run::current().wants(name))
        return true;
    const auto homeIn = [&](test::DeskFrameHost& host) {
        host.resize({1100, 720});
        router.go(deskBranchPaths.front());
        settle(1200ms);
    };
    QImage live, fresh;
    bool ok = true;
    {
        test::DeskFrameHost host(scope, !dark);
        if (!host.frame)
            return false;
        homeIn(host);
        kit::KitContext::of(&host.engine)
            ->setTheme(dark ? desk::DeskTheme::darkTheme() : desk::DeskTheme::lightTheme());
        settle(2000ms); // the backdrop's lights take 1.4 s to their new colours
        // The software renderer repaints only what it saw change, and the
        // offscreen grab then keeps a few regions of the frames before: one
        // full repaint (a resize) shows the picture as it now stands.
        host.resize({1101, 720});
        settle(200ms);
        host.resize({1100, 720});
        settle(300ms);
        ok &= shoot(host.window, name);
        live = host.window.grabWindow();
    }
    {
        test::DeskFrameHost host(scope, dark);
        if (!host.frame)
            return false;
        homeIn(host);
        fresh = host.window.grabWindow();
    }
    if (live.size() != fresh.size())
        return false;
    // Pixels that differ clearly; a few are let pass.
    int differing = 0;
    for (int y = 0; y < live.height(); ++y)
        for (int x = 0; x < live.width(); ++x) {
            const QColor a = live.pixelColor(x, y), b = fresh.pixelColor(x, y);
            if (std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                    std::abs(a.blue() - b.blue()) >
                48)
                ++differing;
        }
    std::printf("  %s: %d pixels differ from a fresh start\n", qPrintable(name), differing);
    if (differing > 100) {
        std::printf("  layout: %s: the live change of palette left colours of the other one\n",
                    qPrintable(name));
        ++Run::current().faults;
    }
    return ok;
}

} // namespace

bool pages(Run& run) {
    dev::DevService service{dev::DevService::Options{}};
    if (!service.start())
        return false;
    auto scope = test::appScope(SharedPreferences::inMemory(), service.baseUrl());
    test::signInDemo(*scope);
    bool ok = true;
    for (bool dark : run.palettes())
        ok &= renderAll(*scope, dark);
    // A check runs the change the first users met (dark to light) only.
    for (bool dark : run.check ? QList<bool>{false} : QList<bool>{false, true})
        ok &= renderLive(*scope, dark);
    // Once more with a paid subscription, bought from the wallet after the gift cards.
    auto& billing = scope->read(billing::billingRepositoryProvider);
    for (const char* gift : {"GIFT-1000-2000-3000", "GIFT-5000-6000-7000"})
        test::await(billing.redeemGift(QString::fromLatin1(gift)));
    const auto invoice = test::await(billing.createInvoice(std::nullopt, billing::BillingPeriod::monthly, 2));
    test::await(billing.payFromWallet(invoice.id));
    test::await(scope->read(billing::subscriptionControllerProvider).refresh());
    for (bool dark : run.palettes())
        ok &= renderAll(*scope, dark, QStringLiteral("_subscribed"));
    // The home page connected, the route on.
    EngineState live;
    live.phase = ConnectionPhase::connected;
    live.connectedAt = QDateTime::currentDateTimeUtc().addSecs(-3725);
    live.queriesAnswered = 18342;
    live.queriesBlocked = 127;
    live.latency = std::chrono::milliseconds(42);
    live.kestrivon = live.kestrivonUp = true;
    test::await(scope->read(kestrivonSettingsProvider).setEnabled(true));
    scope->read(deskHomeProvider).previewEngineState(live);
    scope->read(deskShellProvider).previewEngineState(live); // the title bar's pill and the pane
    for (bool dark : run.palettes())
        ok &= renderAll(*scope, dark, QStringLiteral("_connected"), true);
    test::await(scope->read(kestrivonSettingsProvider).setEnabled(false));
    // Connected while the resolver answers nothing: the notice and its press.
    EngineState silent = live;
    silent.kestrivon = silent.kestrivonUp = false;
    silent.latency.reset();
    silent.resolverSilent = true;
    silent.notice = engine_texts::resolverSilentNotice();
    scope->read(deskHomeProvider).previewEngineState(silent);
    scope->read(deskShellProvider).previewEngineState(silent);
    for (bool dark : run.palettes())
        ok &= renderAll(*scope, dark, QStringLiteral("_silent"), true);
    scope->read(deskShellProvider).previewEngineState(std::nullopt);
    scope->read(deskHomeProvider).previewEngineState(std::nullopt);
    return ok;
}

} // namespace quelbor::render
