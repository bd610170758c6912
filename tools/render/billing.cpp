// The billing group: every billing screen, sheet and dialog against the
// development service in process (HTTPS with its throwaway CA), with the
// motion reduced: the subscription free and paid, checkouts (short of money,
// paid, with an unknown outcome), the wallet, invoices, the reason and gift
// dialogs, the top-up sheet by card and crypto and the payment tracker.
#include "app/features/billing/billing_hub.h"
#include "app/features/billing/billing_repository.h"
#include "app/net/digits.h"
#include "app/platform/app_lifecycle.h"
#include "app/platform/clipboard.h"
#include "app/platform/url_opener.h"
#include "tests/support/app_test_support.h"
#include "tools/devservice/dev_service.h"
#include "tools/render/offscreen.h"

#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

namespace quelbor::render {

using namespace quelbor::billing;
using namespace std::chrono_literals;

namespace {

struct World {
    std::unique_ptr<dev::DevService> service;
    std::unique_ptr<ProviderScope> scope;
    std::shared_ptr<RecordingUrlOpener> opener = std::make_shared<RecordingUrlOpener>();
};

std::unique_ptr<World> makeWorld(const QString& caDir) {
    auto w = std::make_unique<World>();
    dev::DevService::Options options;
    options.certificateFile = caDir + "/server.pem";
    options.keyFile = caDir + "/server-key.pem";
    w->service = std::make_unique<dev::DevService>(options);
    if (!w->service->start())
        return nullptr;
    auto prefs = SharedPreferences::inMemory();
    w->scope = test::appScope(prefs, w->service->baseUrl(), QJsonObject{});
    auto& scope = *w->scope;
    auto tokens = scope.get(tokenStoreProvider);
    ApiClientSettings settings;
    settings.baseUrl = w->service->baseUrl();
    settings.extraTrust = QSslCertificate::fromPath(caDir + "/ca.pem");
    scope.overrideWithValue(apiClientProvider, ApiClient::create("1.0.0+1", "direct", {}, tokens, settings));
    scope.overrideWithValue<UrlOpener>(urlOpenerProvider, w->opener);
    scope.overrideWithValue<Clipboard>(clipboardProvider, std::make_shared<RecordingClipboard>());
    scope.overrideWithValue(appLifecycleProvider, std::make_shared<AppLifecycle>());
    const QJsonObject answer = test::await(
        scope.read(apiClientProvider)
            .post("/api/user/auth/login", QJsonObject{{"phone", "09123456789"}, {"password", "demo1234"}}));
    test::await(scope.read(sessionProvider).acceptTokens(*TokenPair::fromJson(answer)));
    return w;
}

// The shots of one palette: `screen` is a QML element of Quelbor.App; `act`
// runs once it has loaded.
class Renderer {
public:
    Renderer(World& world, bool dark)
        : _world(world)
        , _dark(dark) {}

    bool shot(const QString& name, const QString& screen, QSize size = {560, 920},
              const std::function<void(QQuickItem*)>& act = {}) {
        return renderQml(*_world.scope, screen.toUtf8(), name + palette(_dark), _dark, size, 1200, act);
    }

    BillingHub& hub() { return _world.scope->read(billingHubProvider); }

private:
    World& _world;
    bool _dark;
};

void openPopup(QQuickItem* root, const char* objectName) {
    if (auto* popup = root->findChild<QObject*>(objectName))
        QMetaObject::invokeMethod(popup, "open");
    else
        std::fprintf(stderr, "no %s\n", objectName);
}

} // namespace

bool billing(Run& run) {
    // Entrances are skipped, so that each sheet is seen where it rests.
    qputenv("QUELBOR_REDUCE_MOTION", "1");
    const auto motionBack = qScopeGuard([] { qunsetenv("QUELBOR_REDUCE_MOTION"); });
    QTemporaryDir ca;
    QProcess devca;
    devca.start("bash", {QUELBOR_DEVCA_SCRIPT, ca.path()});
    if (!devca.waitForFinished(30000) || devca.exitCode() != 0)
        return false;

    bool ok = true;
    for (bool dark : run.palettes()) {
        auto world = makeWorld(ca.path());
        if (!world)
            return false;
        Renderer r(*world, dark);
        auto& repo = world->scope->read(billingRepositoryProvider);

        ok &= r.shot("subscription_free", "SubscriptionScreen { anchors.fill: parent }");
        ok &=
            r.shot("checkout_shortfall",
                   "CheckoutScreen { anchors.fill: parent; planId: 3; period: \"yearly\" }", {560, 920},
                   [&](QQuickItem*) { test::await(r.hub().checkout(3, "yearly")->applyCode("WELCOME20")); });

        // A paid monthly plan, a pending invoice and some movements.
        test::await(repo.redeemGift("GIFT-5000-6000-7000"));
        const Invoice paid = test::await(repo.createInvoice(std::nullopt, BillingPeriod::monthly, 2));
        test::await(repo.payFromWallet(paid.id));
        const Invoice pending = test::await(repo.createInvoice(std::nullopt, BillingPeriod::yearly, 3));
        r.hub().subscription()->invalidate();
        r.hub().wallet()->invalidate();
        r.hub().invoices()->invalidate();

        ok &= r.shot("subscription_paid", "SubscriptionScreen { anchors.fill: parent }");
        ok &= r.shot("wallet", "WalletScreen { anchors.fill: parent }");
        ok &= r.shot("wallet_small", "WalletScreen { anchors.fill: parent }", {380, 640});
        ok &= r.shot("invoices", "InvoicesScreen { anchors.fill: parent }");
        ok &= r.shot(
            "invoice_paid",
            QStringLiteral("InvoiceDetailScreen { anchors.fill: parent; invoiceId: %1 }").arg(paid.id));
        ok &= r.shot(
            "invoice_pending",
            QStringLiteral("InvoiceDetailScreen { anchors.fill: parent; invoiceId: %1 }").arg(pending.id));
        ok &=
            r.shot("reason_dialog",
                   QStringLiteral("InvoiceDetailScreen { anchors.fill: parent; invoiceId: %1 }").arg(paid.id),
                   {560, 920}, [](QQuickItem* root) { openPopup(root, "reasonDialog"); });
        ok &= r.shot("gift_dialog", "WalletScreen { anchors.fill: parent }", {560, 920},
                     [](QQuickItem* root) { openPopup(root, "giftDialog"); });
        ok &= r.shot("topup_card", "WalletScreen { anchors.fill: parent }", {560, 920}, [&](QQuickItem*) {
            r.hub().wallet()->topupDetached();
            test::spinFor(800ms);
            if (auto* sheet = r.hub().wallet()->flow()->topup())
                sheet->setAmountText("25000");
        });
        auto cryptoSheet = [&] {
            r.hub().wallet()->topupDetached();
            test::spinFor(800ms);
            auto* sheet = r.hub().wallet()->flow()->topup();
            if (sheet) {
                sheet->setRail("crypto");
                sheet->setAmountText("300000");
                test::spinFor(800ms);
                sheet->setCurrency("usdttrc20");
            }
            return sheet;
        };
        ok &= r.shot("topup_crypto", "WalletScreen { anchors.fill: parent }", {560, 920},
                     [&](QQuickItem*) { cryptoSheet(); });
        ok &= r.shot("tracker_crypto", "WalletScreen { anchors.fill: parent }", {560, 920}, [&](QQuickItem*) {
            if (auto* sheet = cryptoSheet())
                test::await(sheet->start());
        });
        if (auto* tracker = r.hub().wallet()->flow()->tracker())
            tracker->close();
        test::spinFor(300ms);

        test::await(repo.redeemGift("GIFT-1000-2000-3000"));
        // A wallet payment whose answer does not read and whose invoice cannot
        // be read back: the unknown outcome is told. (It did go through, so
        // the next press celebrates it.)
        world->service->replaceAnswers("/api/billing/invoices/<arg>/pay", 200, {{"invoice", "?"}});
        world->service->failAnswers("/api/billing/invoices/<arg>");
        ok &= r.shot("checkout_unknown",
                     "CheckoutScreen { anchors.fill: parent; planId: 2; period: \"monthly\" }", {560, 920},
                     [&](QQuickItem*) { r.hub().checkout(2, "monthly")->buyDetached(); });
        world->service->restoreAnswers("/api/billing/invoices/<arg>/pay");
        world->service->restoreAnswers("/api/billing/invoices/<arg>");
        ok &=
            r.shot("checkout_paid", "CheckoutScreen { anchors.fill: parent; planId: 2; period: \"monthly\" }",
                   {560, 920}, [&](QQuickItem*) { r.hub().checkout(2, "monthly")->buyDetached(); });
    }
    return ok;
}

} // namespace quelbor::render
