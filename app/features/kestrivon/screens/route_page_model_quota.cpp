#include "app/features/kestrivon/screens/route_page_model.h"

#include "app/core/detached.h"
#include "app/features/billing/billing_hub.h"
#include "app/features/kestrivon/kestrivon_api.h"
#include "app/features/kestrivon/route_control.h"
#include "app/net/api_exception.h"

namespace quelbor {

// The month volume card and its extra volume purchase (quotaChanged).

QString RoutePageModel::quotaState() const {
    if (status())
        return QStringLiteral("data");
    const bool failed = _deps.status && _deps.status->error() && !_deps.status->loading();
    return failed ? QStringLiteral("failed") : QStringLiteral("loading");
}

QVariantMap RoutePageModel::quotaViewMap() const {
    if (!status())
        return {};
    const route_page::QuotaView v = route_page::quotaView(*status());
    return {{"fraction", v.fraction},    {"percent", v.percent},       {"ringTone", v.ringTone},
            {"usedLine", v.usedLine},    {"secondLine", v.secondLine}, {"secondDanger", v.secondDanger},
            {"thirdLine", v.thirdLine},  {"packShown", v.packShown},   {"packLabel", v.packLabel},
            {"packAccent", v.packAccent}};
}

QVariantMap RoutePageModel::confirm() const {
    const auto pack = route_page::offeredPack(status());
    if (!pack)
        return {};
    return {{"title", route_page::confirmTitle(*pack)}, {"text", route_page::confirmText(*pack)}};
}

void RoutePageModel::retryStatus() {
    _startLoads(true, false, false, false);
}

void RoutePageModel::buy() {
    runDetached(purchase(), "route extra volume");
}

QCoro::Task<> RoutePageModel::purchase() {
    const auto pack = route_page::offeredPack(status());
    if (_busy || !pack || !_deps.api)
        co_return;
    QPointer<RoutePageModel> self(this);
    auto api = _deps.api;
    auto reconnect = _deps.reconnectIfLive;
    auto walletChanged = _deps.walletChanged;
    _busy = true;
    _tell(quotaGroup);
    const QString requestId = _ticket.requestIdFor(pack->id);
    try {
        co_await api->buyExtra(pack->id, requestId);
    } catch (const ApiException& e) {
        // Charged or not, the balance shown elsewhere is read again; a 402
        // opens the wallet on the current balance (the plans without a wallet).
        if (walletChanged)
            walletChanged();
        if (!self)
            co_return;
        _ticket.settle(&e);
        _busy = false;
        _tell(quotaGroup);
        if (!eligible()) // the card has left the page
            co_return;
        if (route_page::PurchaseTicket::unreadableSuccess(e)) {
            _startLoads(true, false, false, false);
            emit snack(QStringLiteral("neutral"), routePageTexts().purchaseUnknown);
        } else if (e.statusCode() == 402) {
            emit snack(QStringLiteral("neutral"), e.message());
            emit walletNeeded(billing::shortfallPath(_deps.hasPage));
        } else {
            emit snack(QStringLiteral("failure"), e.message());
        }
        co_return;
    } catch (const KestrivonDecodeError&) {
        // Made or not, the purchase keeps its request id for the retry.
        if (walletChanged)
            walletChanged();
        if (!self)
            co_return;
        _startLoads(true, false, false, false);
        _busy = false;
        _tell(quotaGroup);
        if (eligible())
            emit snack(QStringLiteral("neutral"), routePageTexts().purchaseUnknown);
        co_return;
    } catch (...) {
        if (walletChanged)
            walletChanged();
        if (self) {
            _ticket.settle(nullptr);
            _busy = false;
            _tell(quotaGroup);
        }
        throw;
    }
    if (walletChanged)
        walletChanged();
    if (!self)
        co_return;
    _ticket.settle(nullptr);
    _startLoads(true, false, false, false);
    _busy = false;
    _tell(quotaGroup);
    if (eligible())
        emit snack(QStringLiteral("success"), route_page::boughtText(*pack));
    if (reconnect)
        runDetached(reconnect(), "route reconnect after purchase");
}

} // namespace quelbor
