#include "app/features/billing/topup_sheet.h"

#include "app/core/detached.h"
#include "app/features/billing/billing_repository.h"
#include "app/features/billing/billing_texts.h"
#include "app/net/api_exception.h"
#include "app/net/digits.h"
#include "app/net/session.h"
#include "app/platform/clipboard.h"
#include "app/platform/url_opener.h"

#include <QCoro/QCoroTimer>
#include <QUuid>

#include <limits>

namespace quelbor::billing {

AmountEntry AmountEntry::parse(const QString& text) {
    QString t = toWesternDigits(text);
    t.remove(billingTexts().toman);
    QString digits;
    for (const QChar c : t) {
        if (c.isDigit() && c.unicode() < 128)
            digits.append(c);
        else if (c == QLatin1Char(',') || c == QChar(0x066C) || c.isSpace() || c == QChar(0x200C))
            continue; // grouping and blanks
        else
            return {std::nullopt, billingTexts().digitsOnly};
    }
    while (digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    if (digits.isEmpty())
        return {};
    constexpr qint64 maxTomans = std::numeric_limits<qint64>::max() / 10;
    bool ok = false;
    const qint64 tomans = digits.toLongLong(&ok);
    if (!ok || tomans > maxTomans)
        return {std::nullopt, billingTexts().amountTooLarge};
    return {Money(tomans * 10), {}};
}

QString presetTomansText(Money preset) {
    if (preset.amountIrr() <= 0)
        return {};
    const qint64 r = preset.amountIrr();
    return QString::number(r / 10 + (r % 10 != 0 ? 1 : 0));
}

// ---- caches -----------------------------------------------------------------

const Provider<TopupCaches> topupCachesProvider{
    "topupCachesProvider", [](ProviderScope& scope) {
        auto c = std::make_shared<TopupCaches>(scope);
        QObject::connect(&scope.read(sessionProvider), &SessionController::stateChanged, c.get(),
                         [raw = c.get()](SessionStatus s) {
                             if (s == SessionStatus::signedOut)
                                 raw->clear();
                         });
        return c;
    }};

TopupCaches::TopupCaches(ProviderScope& scope, QObject* parent)
    : QObject(parent)
    , _scope(scope) {}

const TopupCaches::WalletEntry& TopupCaches::wallet() const {
    return _wallet;
}

void TopupCaches::loadWallet() {
    if (_walletAsked && (_wallet.loading || !_wallet.failed))
        return; // being read, or held
    _walletAsked = true;
    _wallet = WalletEntry{};
    emit changed();
    runDetached(readWallet(_generation), "top-up wallet read");
}

QCoro::Task<> TopupCaches::readWallet(int generation) {
    const auto retry = _scope.retryRule();
    WalletEntry entry;
    entry.loading = false;
    for (int retries = 0;; ++retries) {
        std::exception_ptr failure;
        try {
            entry.wallet = co_await _scope.read(billingRepositoryProvider).wallet();
        } catch (...) {
            failure = std::current_exception();
        }
        if (generation != _generation)
            co_return;
        if (!failure)
            break;
        const auto delay = retry(retries, failure);
        if (!delay) {
            entry.failed = true;
            break;
        }
        co_await QCoro::sleepFor(*delay);
        if (generation != _generation)
            co_return;
    }
    _wallet = entry;
    emit changed();
}

const TopupCaches::Entry* TopupCaches::networks(qint64 amountIrr) const {
    const auto it = _networks.find(amountIrr);
    return it == _networks.end() ? nullptr : &it->second;
}

void TopupCaches::loadNetworks(qint64 amountIrr) {
    if (_networks.contains(amountIrr))
        return;
    _networks.emplace(amountIrr, Entry{});
    runDetached(readNetworks(amountIrr), "crypto networks read");
}

QCoro::Task<> TopupCaches::readNetworks(qint64 amountIrr) {
    const int generation = _generation;
    Entry entry;
    entry.loading = false;
    try {
        entry.quote = co_await _scope.read(billingRepositoryProvider).cryptoNetworks(Money(amountIrr));
    } catch (...) {
        entry.error = std::current_exception();
    }
    if (generation != _generation)
        co_return;
    _networks[amountIrr] = entry;
    emit changed();
}

void TopupCaches::clear() {
    ++_generation;
    _wallet = WalletEntry{};
    _walletAsked = false;
    _networks.clear();
    emit changed();
}

// ---- the sheet ------------------------------------------------------------

TopupSheetModel::TopupSheetModel(ProviderScope& scope, Options options, QObject* parent)
    : QObject(parent)
    , _scope(scope)
    , _options(std::move(options))
    , _caches(scope.get(topupCachesProvider))
    , _key(QUuid::createUuid().toString(QUuid::WithoutBraces)) {
    if (_options.preset)
        _amountText = toPersianDigits(presetTomansText(*_options.preset));
    connect(_caches.get(), &TopupCaches::changed, this, &TopupSheetModel::changed);
    _caches->loadWallet();
}

void TopupSheetModel::loadNetworks() {
    if (!cryptoRail())
        return;
    if (const auto amount = AmountEntry::parse(_amountText).amount)
        _caches->loadNetworks(amount->amountIrr());
}

TopupSheetModel::~TopupSheetModel() {
    *_alive = false;
}

QString TopupSheetModel::gatewayOf(const QString& rail) {
    return rail == QLatin1String("crypto") ? QStringLiteral("nowpayments") : QStringLiteral("zibal");
}

QString TopupSheetModel::title() const {
    return _options.title.isEmpty() ? billingTexts().topup : _options.title;
}

void TopupSheetModel::setAmountText(const QString& typed) {
    // Shown as typed, in Persian digits whatever the keyboard gave.
    const QString text = toPersianDigits(typed);
    if (text == _amountText)
        return;
    _amountText = text;
    _error.clear();
    loadNetworks();
    emit changed();
}

void TopupSheetModel::setRail(const QString& rail) {
    const QString r = rail == QLatin1String("crypto") ? rail : QStringLiteral("card");
    if (r == _rail)
        return;
    _rail = r;
    _currency.clear();
    loadNetworks();
    emit changed();
}

void TopupSheetModel::setCurrency(const QString& currency) {
    if (currency.isEmpty() || currency == _currency)
        return; // a cleared choice is ignored
    _currency = currency;
    emit changed();
}

bool TopupSheetModel::cryptoRail() const {
    return _rail == QLatin1String("crypto");
}

QString TopupSheetModel::walletState() const {
    const auto& w = _caches->wallet();
    return w.loading  ? QStringLiteral("loading")
           : w.failed ? QStringLiteral("failed")
                      : QStringLiteral("read");
}

QString TopupSheetModel::limitsText() const {
    const auto& w = _caches->wallet();
    if (!w.wallet)
        return w.failed ? billingTexts().limitsUnread : QString();
    return QStringLiteral("حداقل ") + w.wallet->minTopupIrr.label();
}

bool TopupSheetModel::showRailPicker() const {
    const auto& w = _caches->wallet();
    return w.wallet && w.wallet->cryptoAvailable;
}

QString TopupSheetModel::startLabel() const {
    return cryptoRail() ? billingTexts().goOn : billingTexts().payByCard;
}

QString TopupSheetModel::networksState() const {
    if (!cryptoRail())
        return {};
    const auto amount = AmountEntry::parse(_amountText).amount;
    if (!amount)
        return QStringLiteral("hint");
    const auto* e = _caches->networks(amount->amountIrr());
    if (!e || e->loading)
        return QStringLiteral("loading");
    if (e->error)
        return QStringLiteral("failed");
    return e->quote->available ? QStringLiteral("available") : QStringLiteral("unavailable");
}

QString TopupSheetModel::networksText() const {
    const QString state = networksState();
    if (state == QLatin1String("hint"))
        return billingTexts().networksHint;
    if (state.isEmpty() || state == QLatin1String("loading"))
        return {};
    const auto& e = *_caches->networks(AmountEntry::parse(_amountText).amount->amountIrr());
    if (state == QLatin1String("failed")) {
        try {
            std::rethrow_exception(e.error);
        } catch (const ApiException& x) {
            return x.message();
        } catch (...) {
            return billingTexts().networksUnread;
        }
    }
    if (state == QLatin1String("unavailable"))
        return e.quote->reason.value_or(billingTexts().cryptoUnavailable);
    return e.quote->amountForeign
               ? toPersianDigits(QStringLiteral("معادل ") + *e.quote->amountForeign + QStringLiteral(" تتر"))
               : QString();
}

QVariantList TopupSheetModel::networks() const {
    if (networksState() != QLatin1String("available"))
        return {};
    const auto& e = *_caches->networks(AmountEntry::parse(_amountText).amount->amountIrr());
    QVariantList out;
    for (const CryptoNetwork& n : e.quote->networks)
        out.append(QVariantMap{{"title", n.coinLabel + QStringLiteral(" — ") + n.networkLabel},
                               {"currency", n.currency},
                               {"selected", n.currency == _currency}});
    return out;
}

void TopupSheetModel::startDetached() {
    if (_busy || _finished)
        return;
    runDetached(start(), "top-up start");
}

QCoro::Task<> TopupSheetModel::start() {
    if (_busy || _finished)
        co_return;
    const AmountEntry entry = AmountEntry::parse(_amountText);
    if (!entry.amount) {
        _error = entry.problem.isEmpty() ? billingTexts().enterAmount : entry.problem;
        emit changed();
        co_return;
    }
    if (cryptoRail() && _currency.isEmpty()) {
        _error = billingTexts().chooseNetwork;
        emit changed();
        co_return;
    }
    // One key per payment: a retry of the same amount and rail is recognised
    // by the service; a changed payment is a new one.
    const QString signature =
        QString::number(entry.amount->amountIrr()) + QLatin1Char('|') + _rail + QLatin1Char('|') + _currency;
    if (!_keySignature.isEmpty() && _keySignature != signature)
        _key = QUuid::createUuid().toString(QUuid::WithoutBraces);
    _keySignature = signature;

    auto alive = _alive;
    _busy = true;
    _error.clear();
    emit changed();
    try {
        const QString gateway = gatewayOf(_rail);
        const std::optional<QString> currency =
            cryptoRail() ? std::optional<QString>(_currency) : std::optional<QString>();
        const TopupIntent intent =
            co_await _scope.read(billingRepositoryProvider)
                .startTopup(*entry.amount, gateway, _key, _options.invoiceId, currency);
        if (!*alive || _finished)
            co_return; // closed while starting: no page is opened
        bool opened = true;
        if (intent.payUrl) {
            const QUrl url(*intent.payUrl);
            if (!isSafeServiceLink(url)) {
                opened = false;
                _error = billingTexts().badPaymentPage;
            } else {
                opened = _scope.read(urlOpenerProvider).open(url);
                if (!*alive || _finished)
                    co_return; // closed meanwhile
                if (!opened)
                    _error = billingTexts().noBrowser;
            }
        }
        if (opened) {
            _intent = intent;
            _busy = false;
            finish(true);
            co_return;
        }
    } catch (const ApiException& e) {
        if (!*alive)
            co_return;
        _error = e.message();
    } catch (...) {
        if (!*alive)
            co_return;
    }
    _busy = false;
    emit changed();
}

void TopupSheetModel::dismiss() {
    // Also while a start runs: its answer is then dropped quietly.
    if (!_finished) {
        _busy = false;
        finish(false);
    }
}

void TopupSheetModel::finish(bool started) {
    _finished = true;
    emit changed();
    emit done(started);
}

void copyAddress(Clipboard& clipboard, const QString& address) {
    clipboard.write(address);
}

} // namespace quelbor::billing
