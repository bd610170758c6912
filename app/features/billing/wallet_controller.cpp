#include "app/features/billing/wallet_controller.h"

#include "app/core/detached.h"
#include "app/features/billing/billing_repository.h"
#include "app/features/billing/billing_texts.h"
#include "app/net/api_exception.h"
#include "app/net/digits.h"

namespace quelbor::billing {

const Provider<WalletController> walletControllerProvider{
    "walletControllerProvider", [](ProviderScope& scope) {
        auto c = std::make_shared<WalletController>(scope);
        c->followSession(scope);
        return c;
    }};

WalletController::WalletController(ProviderScope& scope, QObject* parent)
    : Loadable(parent)
    , _scope(scope)
    , _flow(scope) {
    // Dropping the value also forgets a page being read for it.
    connect(this, &Loadable::changed, this, [this] {
        if (!hasValue())
            ++_moreGeneration;
    });
}

QCoro::Task<std::function<void()>> WalletController::fetch() {
    auto repo = _scope.get(billingRepositoryProvider);
    auto walletRead = repo->wallet();
    auto movementsRead = repo->movements(0);
    std::optional<Wallet> wallet;
    std::optional<Paged<WalletMovement>> movements;
    std::exception_ptr failed;
    try {
        wallet = co_await std::move(walletRead);
    } catch (...) {
        failed = std::current_exception();
    }
    try {
        movements = co_await std::move(movementsRead);
    } catch (...) {
        if (!failed)
            failed = std::current_exception();
    }
    // The service's own failure is what the page shows.
    if (failed)
        std::rethrow_exception(failed);
    WalletView view{*wallet, *movements};
    co_return [this, view] {
        _value = view;
        _loadingMore = false;
    };
}

QCoro::Task<> WalletController::loadMore() {
    if (!_value || !_value->movements.hasMore() || _loadingMore)
        co_return;
    auto alive = this->alive();
    const int generation = ++_moreGeneration;
    _loadingMore = true;
    emit changed();
    std::optional<Paged<WalletMovement>> page;
    try {
        page = co_await _scope.read(billingRepositoryProvider)
                   .movements(static_cast<qint64>(_value->movements.items.size()));
    } catch (...) {
    }
    if (!*alive || generation != _moreGeneration)
        co_return;
    _loadingMore = false;
    if (page && _value) {
        auto& items = _value->movements.items;
        items.insert(items.end(), page->items.begin(), page->items.end());
        _value->movements.total = page->total;
    }
    emit changed();
}

QCoro::Task<GiftRedemption> WalletController::redeem(QString code) {
    const GiftRedemption g = co_await _scope.read(billingRepositoryProvider).redeemGift(code);
    co_await refresh();
    co_return g;
}

QCoro::Task<> WalletController::topup() {
    auto alive = this->alive();
    TopupSheetModel::Options plain; // outside the co_await (see checkout)
    const FundOutcome outcome = co_await _flow.fund(std::move(plain));
    if (*alive && outcome.started)
        co_await refresh();
}

void WalletController::loadMoreDetached() {
    runDetached(loadMore(), "wallet movements page");
}

void WalletController::redeemDetached(const QString& code) {
    if (_redeeming)
        return;
    _redeeming = true;
    emit changed();
    runDetached(
        [](WalletController* self, QString code) -> QCoro::Task<> {
            auto alive = self->alive();
            std::optional<QString> refusal;
            try {
                const GiftRedemption g = co_await self->redeem(code);
                if (*alive)
                    emit self->snack("done", g.amountIrr.label() + QStringLiteral(" به کیف پول اضافه شد."));
            } catch (const ApiException& e) {
                refusal = e.message();
            }
            if (!*alive)
                co_return;
            self->_redeeming = false;
            emit self->changed();
            if (refusal) {
                emit self->snack("failure", *refusal);
                emit self->refused(*refusal);
            } else {
                emit self->redeemed();
            }
        }(this, code),
        "gift code");
}

void WalletController::topupDetached() {
    if (_flow.running())
        return;
    runDetached(topup(), "wallet top-up");
}

QVariant WalletController::present() const {
    return _value ? QVariant(wallet_texts::body(*_value)) : QVariant();
}

namespace wallet_texts {

QVariantMap movementRow(const WalletMovement& m) {
    const bool incoming = m.amountIrr.amountIrr() > 0;
    return {{"incoming", incoming},
            {"title", m.description && !m.description->isEmpty() ? *m.description : label(m.type)},
            {"date", toPersianDigits(m.createdAtJalali)},
            {"amount", m.amountIrr.signedLabel()}};
}

QVariantMap body(const WalletView& view) {
    const Wallet& w = view.wallet;
    QVariantList rows;
    for (const WalletMovement& m : view.movements.items)
        rows.append(movementRow(m));
    return {{"balance", w.balanceIrr.grouped()},
            {"frozen", w.isFrozen},
            {"frozenText", w.freezeReason.value_or(billingTexts().walletFrozen)},
            {"giftCards", w.giftCardsEnabled},
            {"movements", rows},
            {"hasMore", view.movements.hasMore()}};
}

} // namespace wallet_texts

} // namespace quelbor::billing
