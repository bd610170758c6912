#include "app/features/billing/billing_records.h"

#include "app/features/billing/billing_texts.h"
#include "app/net/json_reader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QVariant>

#include <limits>

namespace quelbor::billing {

namespace json {
namespace {

using quelbor::json::absent;
using quelbor::json::exactInteger;
using quelbor::json::Expected;
using quelbor::json::Fault;

[[noreturn]] void wrongKind(const QString& key, const char* wanted) {
    throw BillingReadError(QStringLiteral("billing answer: \"%1\" is not %2").arg(key, wanted).toStdString());
}

const char* wanted(Expected e, Fault f) {
    switch (e) {
    case Expected::text:
        return "a text";
    case Expected::number:
        return f == Fault::outOfRange ? "a number within range" : "a number";
    case Expected::integer:
        return "an integer";
    case Expected::flag:
        return "a flag";
    case Expected::object:
        return "an object";
    case Expected::list:
        break;
    }
    return "a list";
}

// A missing required key reads as one of the wrong kind.
struct BillingFailure {
    using Key = QString;
    [[noreturn]] static void fail(const QString& key, Expected e, Fault f) { wrongKind(key, wanted(e, f)); }
};
using BillingFields = quelbor::json::Reader<BillingFailure>;

} // namespace

void requireObject(const QJsonValue& v, const QString& key) {
    BillingFields::object(v, key);
}

qint64 integer(const QJsonObject& o, const QString& key) {
    return BillingFields::integer(o.value(key), key);
}

std::optional<qint64> optInteger(const QJsonObject& o, const QString& key) {
    return BillingFields::optInteger(o.value(key), key);
}

QString text(const QJsonObject& o, const QString& key) {
    return BillingFields::text(o.value(key), key);
}

std::optional<QString> optText(const QJsonObject& o, const QString& key) {
    return BillingFields::optText(o.value(key), key);
}

std::optional<bool> optFlag(const QJsonObject& o, const QString& key) {
    return BillingFields::optFlag(o.value(key), key);
}

bool flag(const QJsonObject& o, const QString& key) {
    return optFlag(o, key).value_or(false);
}

qint64 number(const QJsonObject& o, const QString& key) {
    return BillingFields::optNumber(o.value(key), key).value_or(0);
}

Money money(const QJsonObject& o, const QString& key) {
    const auto m = Money::tryParse(o.value(key));
    if (!m)
        wrongKind(key, "an amount");
    return *m;
}

namespace {
// A number as its text: an integer as its digits, a fraction in its shortest
// form. (Qt's JSON holds a whole number sent as 17.0 as the integer 17.)
QString numberValueText(const QJsonValue& v) {
    if (const auto n = exactInteger(v))
        return QString::number(*n);
    return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
}
} // namespace

std::optional<QString> optNumberText(const QJsonObject& o, const QString& key) {
    const QJsonValue v = o.value(key);
    if (absent(v))
        return std::nullopt;
    if (v.isString())
        return v.toString();
    if (!v.isDouble())
        wrongKind(key, "a number or a text");
    return numberValueText(v);
}

QString numberText(const QJsonObject& o, const QString& key) {
    return optNumberText(o, key).value_or(QStringLiteral("0"));
}

std::optional<QJsonObject> optObject(const QJsonObject& o, const QString& key) {
    return BillingFields::optObject(o.value(key), key);
}

namespace {
template <class T, class Read> std::vector<T> list(const QJsonObject& o, const QString& key, Read read) {
    const QJsonValue v = o.value(key);
    std::vector<T> out;
    BillingFields::expectList(v, key);
    quelbor::json::eachItem(v,
                            [&](const QJsonValue& e) { out.push_back(read(BillingFields::object(e, key))); });
    return out;
}
} // namespace

} // namespace json

using namespace json;

// ---- enumerations --------------------------------------------------------

QString wireText(BillingPeriod p) {
    return p == BillingPeriod::yearly ? QStringLiteral("yearly") : QStringLiteral("monthly");
}

QString label(BillingPeriod p) {
    return p == BillingPeriod::yearly ? billingTexts().yearly : billingTexts().monthly;
}

BillingPeriod periodFromRoute(const QString& text) {
    return text == QLatin1String("yearly") ? BillingPeriod::yearly : BillingPeriod::monthly;
}

QString label(SubscriptionStatus s) {
    switch (s) {
    case SubscriptionStatus::active:
        return billingTexts().active;
    case SubscriptionStatus::expired:
        return billingTexts().expired;
    case SubscriptionStatus::cancelled:
        return billingTexts().cancelled;
    case SubscriptionStatus::pending:
        break;
    }
    return billingTexts().awaitingPayment;
}

QString colorRole(SubscriptionStatus s) {
    switch (s) {
    case SubscriptionStatus::active:
        return QStringLiteral("success");
    case SubscriptionStatus::pending:
        return QStringLiteral("warning");
    default:
        return QStringLiteral("muted");
    }
}

QString colorRole(InvoiceStatus s) {
    switch (s) {
    case InvoiceStatus::paid:
        return QStringLiteral("success");
    case InvoiceStatus::pending:
        return QStringLiteral("warning");
    case InvoiceStatus::refunded:
        return QStringLiteral("info");
    default:
        return QStringLiteral("muted");
    }
}

QString label(MovementType t) {
    switch (t) {
    case MovementType::deposit:
        return billingTexts().deposit;
    case MovementType::purchase:
        return billingTexts().purchase;
    case MovementType::refund:
        return billingTexts().refund;
    case MovementType::adjustment:
        return billingTexts().adjustment;
    case MovementType::donation:
        return billingTexts().donation;
    case MovementType::bonus:
        return billingTexts().bonus;
    case MovementType::referral:
        return billingTexts().referral;
    case MovementType::unknown:
        break;
    }
    return billingTexts().movement;
}

MovementType parseMovementType(const std::optional<QString>& text) {
    static const std::pair<const char*, MovementType> names[] = {
        {"deposit", MovementType::deposit},   {"purchase", MovementType::purchase},
        {"refund", MovementType::refund},     {"adjustment", MovementType::adjustment},
        {"donation", MovementType::donation}, {"bonus", MovementType::bonus},
        {"referral", MovementType::referral},
    };
    if (text)
        for (const auto& [name, value] : names)
            if (*text == QLatin1String(name))
                return value;
    return MovementType::unknown;
}

namespace {

SubscriptionStatus subscriptionStatus(const std::optional<QString>& t) {
    if (t == QStringLiteral("active"))
        return SubscriptionStatus::active;
    if (t == QStringLiteral("expired"))
        return SubscriptionStatus::expired;
    if (t == QStringLiteral("cancelled"))
        return SubscriptionStatus::cancelled;
    return SubscriptionStatus::pending;
}

InvoiceStatus invoiceStatus(const std::optional<QString>& t) {
    if (t == QStringLiteral("paid"))
        return InvoiceStatus::paid;
    if (t == QStringLiteral("cancelled"))
        return InvoiceStatus::cancelled;
    if (t == QStringLiteral("refunded"))
        return InvoiceStatus::refunded;
    if (t == QStringLiteral("void"))
        return InvoiceStatus::voided;
    return InvoiceStatus::pending;
}

void dropOptionalTexts(const QJsonObject& o, std::initializer_list<const char*> keys) {
    for (const char* k : keys)
        optText(o, QLatin1String(k));
}
void dropOptionalIntegers(const QJsonObject& o, std::initializer_list<const char*> keys) {
    for (const char* k : keys)
        optInteger(o, QLatin1String(k));
}
void dropFlags(const QJsonObject& o, std::initializer_list<const char*> keys) {
    for (const char* k : keys)
        optFlag(o, QLatin1String(k));
}

} // namespace

// ---- records ---------------------------------------------------------------

Subscription Subscription::fromJson(const QJsonObject& o) {
    Subscription s;
    s.planName = text(o, "plan_name");
    // The status is a text or nothing; another kind is a wrong answer.
    s.status = subscriptionStatus(optText(o, "status"));
    const QJsonValue period = o.value("period");
    if (period == QJsonValue(QStringLiteral("yearly")))
        s.period = BillingPeriod::yearly;
    else if (period == QJsonValue(QStringLiteral("monthly")))
        s.period = BillingPeriod::monthly;
    s.expiresAtJalali = optText(o, "expires_at_jalali");
    s.daysRemaining = optInteger(o, "days_remaining");
    s.autoRenew = flag(o, "auto_renew");
    s.isFree = flag(o, "is_free");
    s.graceUntilJalali = optText(o, "grace_until_jalali");
    s.lastRenewalError = optText(o, "last_renewal_error");
    integer(o, "id");
    text(o, "plan_slug");
    return s;
}

Plan Plan::fromJson(const QJsonObject& o) {
    Plan p;
    p.id = integer(o, "id");
    p.name = text(o, "name");
    p.description = optText(o, "description");
    p.badge = optText(o, "badge");
    p.isFree = flag(o, "is_free");
    p.isCurrent = flag(o, "is_current");
    p.monthlyIrr = money(o, "monthly_irr");
    p.yearlyIrr = money(o, "yearly_irr");
    p.yearlyMonthlyEquivalentIrr = money(o, "yearly_monthly_equivalent_irr");
    p.yearlySavingIrr = money(o, "yearly_saving_irr");
    p.yearlyDiscountPercent = numberText(o, "yearly_discount_percent");
    const QJsonValue features = o.value("features");
    BillingFields::expectList(features, "features");
    for (const QJsonValue& f : features.toArray()) { // absent or null: no items
        if (f.isString())
            p.features << f.toString();
        else if (f.isDouble())
            p.features << numberValueText(f);
        else if (f.isBool())
            p.features << (f.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
        else if (f.isNull())
            p.features << QStringLiteral("null");
        else
            p.features << QString::fromUtf8(f.isObject()
                                                ? QJsonDocument(f.toObject()).toJson(QJsonDocument::Compact)
                                                : QJsonDocument(f.toArray()).toJson(QJsonDocument::Compact));
    }
    text(o, "slug");
    optText(o, "color");
    dropOptionalIntegers(
        o, {"max_authorized_ips", "max_devices", "max_controllable_services", "query_log_retention_days"});
    dropFlags(o, {"allow_filters", "allow_proxy_choice", "allow_query_logs"});
    return p;
}

PlanCatalogue PlanCatalogue::fromJson(const QJsonObject& o) {
    PlanCatalogue c;
    c.plans = list<Plan>(o, "plans", &Plan::fromJson);
    if (const auto s = optObject(o, "subscription"))
        c.subscription = Subscription::fromJson(*s);
    c.vatRate = numberText(o, "vat_rate");
    c.vatIncludedInPrice = flag(o, "vat_included_in_price");
    return c;
}

PlanUsage PlanUsage::fromJson(const QJsonObject& o) {
    PlanUsage u;
    u.maxAuthorizedIps = optInteger(o, "max_authorized_ips").value_or(0);
    u.authorizedIpsUsed = optInteger(o, "authorized_ips_used").value_or(0);
    dropOptionalIntegers(o, {"max_controllable_services", "query_log_retention_days"});
    return u;
}

SubscriptionOverview SubscriptionOverview::fromJson(const QJsonObject& o) {
    SubscriptionOverview v;
    if (const auto s = optObject(o, "subscription"))
        v.subscription = Subscription::fromJson(*s);
    if (const auto l = optObject(o, "limits"))
        v.limits = PlanUsage::fromJson(*l);
    if (const auto a = optObject(o, "autorenew")) {
        v.autoRenewAvailable = flag(*a, "available");
        v.autoRenewDiscountPercent = number(*a, "discount_percent");
        number(*a, "grace_days");
    }
    return v;
}

std::optional<Subscription> SubscriptionView::current() const {
    return overview.subscription ? overview.subscription : catalogue.subscription;
}

bool SubscriptionView::hasPaidPlan() const {
    const auto s = current();
    return s && !s->isFree;
}

BillingPeriod SubscriptionView::preferredPeriod() const {
    const auto s = current();
    return s && s->period ? *s->period : BillingPeriod::yearly;
}

Quote Quote::fromJson(const QJsonObject& o) {
    Quote q;
    q.planName = optText(o, "plan_name").value_or(QString());
    q.period = o.value("period") == QJsonValue(QStringLiteral("yearly")) ? BillingPeriod::yearly
                                                                         : BillingPeriod::monthly;
    q.subtotalIrr = money(o, "subtotal_irr");
    q.periodDiscountIrr = money(o, "period_discount_irr");
    q.couponDiscountIrr = money(o, "coupon_discount_irr");
    q.vatRate = numberText(o, "vat_rate");
    q.taxIrr = money(o, "tax_irr");
    q.totalIrr = money(o, "total_irr");
    q.walletBalanceIrr = money(o, "wallet_balance_irr");
    q.shortfallIrr = money(o, "shortfall_irr");
    q.discountOk = optFlag(o, "discount_ok").value_or(true);
    q.discountMessage = optText(o, "discount_message");
    q.currentPlanName = optText(o, "current_plan_name");
    q.currentDaysRemaining = number(o, "current_days_remaining");
    q.carriedDays = number(o, "carried_days");
    return q;
}

InvoiceLine InvoiceLine::fromJson(const QJsonObject& o) {
    InvoiceLine l;
    l.description = optText(o, "description").value_or(QString());
    l.totalIrr = money(o, "total_irr");
    number(o, "qty");
    optFlag(o, "is_taxable");
    return l;
}

Invoice Invoice::fromJson(const QJsonObject& o) {
    Invoice i;
    i.id = integer(o, "id");
    i.number = optText(o, "number").value_or(QString());
    i.status = invoiceStatus(optText(o, "status"));
    i.statusLabel = optText(o, "status_label").value_or(QString());
    i.periodDiscountIrr = money(o, "period_discount_irr");
    i.couponDiscountIrr = money(o, "coupon_discount_irr");
    i.autorenewDiscountIrr = money(o, "autorenew_discount_irr");
    i.vatRate = numberText(o, "vat_rate");
    i.taxIrr = money(o, "tax_irr");
    i.totalIrr = money(o, "total_irr");
    i.issuedAtJalali = optText(o, "issued_at_jalali").value_or(QString());
    i.dueAtJalali = optText(o, "due_at_jalali");
    i.paidAtJalali = optText(o, "paid_at_jalali");
    i.isPayable = flag(o, "is_payable");
    i.items = list<InvoiceLine>(o, "items", &InvoiceLine::fromJson);
    return i;
}

InvoiceParty InvoiceParty::seller(const QJsonObject& o) {
    InvoiceParty p;
    p.name = optText(o, "name").value_or(QString());
    p.taxId = optText(o, "tax_id");
    p.vatNote = optText(o, "vat_note");
    dropOptionalTexts(o, {"address", "phone"});
    return p;
}

InvoiceParty InvoiceParty::buyer(const QJsonObject& o) {
    InvoiceParty p;
    p.name = optText(o, "name").value_or(QString());
    optText(o, "phone");
    return p;
}

InvoiceDetail InvoiceDetail::fromJson(const QJsonObject& o) {
    InvoiceDetail d;
    d.invoice = Invoice::fromJson(o);
    if (const auto s = optObject(o, "seller"))
        d.seller = InvoiceParty::seller(*s);
    if (const auto b = optObject(o, "buyer"))
        InvoiceParty::buyer(*b);
    return d;
}

Wallet Wallet::fromJson(const QJsonObject& o) {
    Wallet w;
    w.balanceIrr = money(o, "balance_irr");
    w.isFrozen = flag(o, "is_frozen");
    w.freezeReason = optText(o, "freeze_reason");
    w.minTopupIrr = money(o, "min_topup_irr");
    w.cryptoAvailable = flag(o, "crypto_available");
    w.giftCardsEnabled = flag(o, "gift_cards_enabled");
    optFlag(o, "gateway_available");
    return w;
}

WalletMovement WalletMovement::fromJson(const QJsonObject& o) {
    WalletMovement m;
    m.type = parseMovementType(optText(o, "type"));
    m.amountIrr = money(o, "amount_irr");
    m.description = optText(o, "description");
    m.createdAtJalali = optText(o, "created_at_jalali").value_or(QString());
    integer(o, "id");
    return m;
}

template <class T> Paged<T> Paged<T>::fromJson(const QJsonObject& o, const QString& listKey) {
    Paged<T> p;
    p.total = optInteger(o, "total").value_or(0);
    p.items = list<T>(o, listKey, &T::fromJson);
    return p;
}
template struct Paged<Invoice>;
template struct Paged<WalletMovement>;

TopupIntent TopupIntent::fromJson(const QJsonObject& o) {
    TopupIntent t;
    t.paymentId = integer(o, "payment_id");
    t.payUrl = optText(o, "pay_url");
    t.payAddress = optText(o, "pay_address");
    t.payAmount = optNumberText(o, "pay_amount");
    t.payCurrency = optText(o, "pay_currency");
    t.networkLabel = optText(o, "network_label");
    optText(o, "order_id");
    return t;
}

CryptoNetwork CryptoNetwork::fromJson(const QJsonObject& o) {
    CryptoNetwork n;
    n.currency = text(o, "currency");
    n.coinLabel = optText(o, "coin_label").value_or(QString());
    n.networkLabel = optText(o, "network_label").value_or(QString());
    return n;
}

CryptoQuote CryptoQuote::fromJson(const QJsonObject& o) {
    CryptoQuote q;
    q.available = flag(o, "available");
    q.reason = optText(o, "reason");
    q.amountForeign = optNumberText(o, "amount_foreign");
    q.networks = list<CryptoNetwork>(o, "networks", &CryptoNetwork::fromJson);
    return q;
}

bool PaymentStatus::isFinal() const {
    static const QStringList finalTexts{"failed", "cancelled", "expired", "refunded"};
    return settled || finalTexts.contains(status);
}

PaymentStatus PaymentStatus::fromJson(const QJsonObject& o) {
    PaymentStatus p;
    p.status = optText(o, "status").value_or(QString());
    p.statusLabel = optText(o, "status_label").value_or(QString());
    p.settled = flag(o, "settled");
    p.confirmations = optInteger(o, "confirmations");
    integer(o, "payment_id");
    dropOptionalTexts(o, {"pay_address", "pay_currency"});
    optInteger(o, "paid_invoice_id");
    return p;
}

RefundRequest RefundRequest::fromJson(const QJsonObject& o) {
    RefundRequest r;
    r.id = integer(o, "id");
    r.status = optText(o, "status").value_or(QStringLiteral("pending"));
    r.statusLabel = optText(o, "status_label").value_or(QString());
    r.decisionNote = optText(o, "decision_note");
    integer(o, "invoice_id");
    dropOptionalTexts(o, {"invoice_number", "created_at_jalali", "decided_at_jalali"});
    return r;
}

RefundState RefundState::fromJson(const QJsonObject& o) {
    RefundState s;
    s.canRequest = flag(o, "can_request");
    s.message = optText(o, "message").value_or(QString());
    if (const auto e = optObject(o, "evidence")) {
        s.windowDays = number(*e, "window_days");
        s.queryThreshold = number(*e, "query_threshold");
        s.queriesCounted = number(*e, "queries_counted");
        optText(*e, "window_ends_at_jalali");
    }
    if (const auto r = optObject(o, "request"))
        s.request = RefundRequest::fromJson(*r);
    dropOptionalTexts(o, {"state", "reason"});
    return s;
}

GiftRedemption GiftRedemption::fromJson(const QJsonObject& o) {
    GiftRedemption g;
    g.amountIrr = money(o, "amount_irr");
    optText(o, "code_prefix");
    return g;
}

} // namespace quelbor::billing
