/*
 * Turns the billing service's JSON answers into plain value types that screens can hold and
 * compare. Reading goes through static factories, usually named fromJson, and nested records are
 * members of the larger ones, so InvoiceDetail contains an Invoice and PlanCatalogue a list of
 * Plan. Optional members keep "not given" apart from zero or false. The few methods on the records
 * derive answers from fields already read and make no requests. The functions in the json
 * namespace are also called directly by the repository for answers that have no record of their
 * own.
 */
#pragma once
// The billing service's answers as records. Each record reads one JSON object
// by fixed rules and never changes afterwards: a key of the wrong kind makes
// the whole answer unreadable (BillingReadError); status texts that name no
// known value fall back to a default. Amounts are strict: a value that is no
// amount fails the read rather than passing as zero.

#include "app/net/money.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <vector>

namespace quelbor::billing {

// An answer that does not read as its record. Not an ApiException: screens
// show the generic failure text for it.
class BillingReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class BillingPeriod { monthly, yearly };
enum class SubscriptionStatus { active, expired, cancelled, pending };
// The last but one before pending is spelled voided because void is a C++ keyword. Invoice starts
// as pending, so a record that has not been read does not count as paid.
enum class InvoiceStatus { paid, cancelled, refunded, voided, pending };
// WalletMovement starts from unknown, which leaves a movement without a recognised type still
// representable in the list.
enum class MovementType { deposit, purchase, refund, adjustment, donation, bonus, referral, unknown };

// The repository sends this text as "period" when asking for a quote or an invoice, so changing it
// changes the request. Text meant for the screen belongs in label.
QString wireText(BillingPeriod p);
QString label(BillingPeriod p);
// "yearly" gives yearly, everything else monthly (the checkout route's rule).
BillingPeriod periodFromRoute(const QString& text);
QString label(SubscriptionStatus s);
// The palette slot of the status chip: "success", "warning" or "muted".
QString colorRole(SubscriptionStatus s);
// The palette slot of an invoice status: "success", "warning", "info" or "muted".
QString colorRole(InvoiceStatus s);
QString label(MovementType t);
// Takes an optional so that a missing type can be passed straight in, without the caller choosing
// a substitute first.
MovementType parseMovementType(const std::optional<QString>& text);

struct Subscription {
    QString planName;
    SubscriptionStatus status = SubscriptionStatus::pending;
    std::optional<BillingPeriod> period;
    std::optional<QString> expiresAtJalali;
    // None and 0 are different states: none means no day count is held, while 0 is a real count.
    // Test has_value() before comparing.
    std::optional<qint64> daysRemaining;
    bool autoRenew = false;
    bool isFree = false;
    std::optional<QString> graceUntilJalali;
    std::optional<QString> lastRenewalError;

    static Subscription fromJson(const QJsonObject& o);
    // The defaulted comparison covers all data members, so a newly added field takes part without
    // further work. Its type must have an == of its own, or this operator becomes deleted and
    // comparisons stop compiling.
    friend bool operator==(const Subscription&, const Subscription&) = default;
};

struct Plan {
    qint64 id = 0;
    QString name;
    std::optional<QString> description;
    std::optional<QString> badge;
    bool isFree = false;
    bool isCurrent = false;
    Money monthlyIrr;
    Money yearlyIrr;
    // The monthly equivalent and the saving are stored next to the two prices; nothing in this
    // record recomputes them when a price is changed.
    Money yearlyMonthlyEquivalentIrr;
    Money yearlySavingIrr;
    QString yearlyDiscountPercent = QStringLiteral("0");
    QStringList features;

    static Plan fromJson(const QJsonObject& o);
    friend bool operator==(const Plan&, const Plan&) = default;
};

struct PlanCatalogue {
    std::vector<Plan> plans;
    // The catalogue can carry a subscription as well, independently of the one in
    // SubscriptionOverview. Code that holds both should ask SubscriptionView::current() instead of
    // picking one itself.
    std::optional<Subscription> subscription;
    QString vatRate = QStringLiteral("0");
    bool vatIncludedInPrice = false;

    static PlanCatalogue fromJson(const QJsonObject& o);
    friend bool operator==(const PlanCatalogue&, const PlanCatalogue&) = default;
};

struct PlanUsage {
    qint64 maxAuthorizedIps = 0;
    qint64 authorizedIpsUsed = 0;

    static PlanUsage fromJson(const QJsonObject& o);
    friend bool operator==(const PlanUsage&, const PlanUsage&) = default;
};

struct SubscriptionOverview {
    std::optional<Subscription> subscription;
    PlanUsage limits;
    bool autoRenewAvailable = false;
    qint64 autoRenewDiscountPercent = 0;

    static SubscriptionOverview fromJson(const QJsonObject& o);
    friend bool operator==(const SubscriptionOverview&, const SubscriptionOverview&) = default;
};

// Joins the answers of two separate requests, plans() and subscription(), which is why it has no
// fromJson. Both halves hold their own optional subscription, and since they are fetched
// separately the two need not agree.
struct SubscriptionView {
    PlanCatalogue catalogue;
    SubscriptionOverview overview;

    std::optional<Subscription> current() const;
    bool hasPaidPlan() const;
    BillingPeriod preferredPeriod() const;
    friend bool operator==(const SubscriptionView&, const SubscriptionView&) = default;
};

struct Quote {
    QString planName;
    BillingPeriod period = BillingPeriod::monthly;
    Money subtotalIrr;
    Money periodDiscountIrr;
    Money couponDiscountIrr;
    QString vatRate = QStringLiteral("0");
    Money taxIrr;
    Money totalIrr;
    Money walletBalanceIrr;
    Money shortfallIrr;
    // The outcome of the discount code travels inside the quote, so a quote that was read without
    // an exception can still have this set to false. Callers have to check it along with
    // discountMessage.
    bool discountOk = true;
    std::optional<QString> discountMessage;
    std::optional<QString> currentPlanName;
    qint64 currentDaysRemaining = 0;
    qint64 carriedDays = 0;

    // Relies on the shortfall in the answer and does not subtract walletBalanceIrr from totalIrr.
    // A shortfall of 0 gives true, a shortfall of 1 gives false.
    bool walletCovers() const { return shortfallIrr.amountIrr() == 0; }
    static Quote fromJson(const QJsonObject& o);
    friend bool operator==(const Quote&, const Quote&) = default;
};

struct InvoiceLine {
    QString description;
    Money totalIrr;

    static InvoiceLine fromJson(const QJsonObject& o);
    friend bool operator==(const InvoiceLine&, const InvoiceLine&) = default;
};

struct Invoice {
    qint64 id = 0;
    QString number;
    // Decisions belong on this enum, as in paidOnService; statusLabel is free text beside it.
    InvoiceStatus status = InvoiceStatus::pending;
    QString statusLabel;
    Money periodDiscountIrr;
    Money couponDiscountIrr;
    Money autorenewDiscountIrr;
    QString vatRate = QStringLiteral("0");
    Money taxIrr;
    Money totalIrr;
    QString issuedAtJalali;
    std::optional<QString> dueAtJalali;
    std::optional<QString> paidAtJalali;
    bool isPayable = false;
    std::vector<InvoiceLine> items;

    // Looks at the amount and not at vatRate: a rate of "10" with a tax amount of 0 gives false.
    bool hasTax() const { return taxIrr.amountIrr() != 0; }
    static Invoice fromJson(const QJsonObject& o);
    friend bool operator==(const Invoice&, const Invoice&) = default;
};

// One shape serves both sides of an invoice. The two factories take the same kind of argument, so
// the compiler cannot notice when the wrong one is called.
struct InvoiceParty {
    QString name;
    std::optional<QString> taxId;
    std::optional<QString> vatNote;

    static InvoiceParty seller(const QJsonObject& o);
    static InvoiceParty buyer(const QJsonObject& o);
    friend bool operator==(const InvoiceParty&, const InvoiceParty&) = default;
};

struct InvoiceDetail {
    Invoice invoice;
    std::optional<InvoiceParty> seller;

    static InvoiceDetail fromJson(const QJsonObject& o);
    friend bool operator==(const InvoiceDetail&, const InvoiceDetail&) = default;
};

struct Wallet {
    Money balanceIrr;
    bool isFrozen = false;
    std::optional<QString> freezeReason;
    Money minTopupIrr;
    bool cryptoAvailable = false;
    bool giftCardsEnabled = false;

    static Wallet fromJson(const QJsonObject& o);
    friend bool operator==(const Wallet&, const Wallet&) = default;
};

struct WalletMovement {
    MovementType type = MovementType::unknown;
    Money amountIrr;
    std::optional<QString> description;
    QString createdAtJalali;

    static WalletMovement fromJson(const QJsonObject& o);
    friend bool operator==(const WalletMovement&, const WalletMovement&) = default;
};

// One part of a longer list together with the length of the whole. fromJson is declared without a
// body here, so a new element type also needs that body instantiated where it is defined, or
// linking fails. The element type must support == as well.
template <class T> struct Paged {
    qint64 total = 0;
    std::vector<T> items;

    // Knows nothing of offsets, so it is meaningful for a list gathered from offset 0. With a
    // total of 45, 20 gathered items give true and 45 give false, but a last page of 5 held on its
    // own would still give true.
    bool hasMore() const { return static_cast<qint64>(items.size()) < total; }
    bool isEmpty() const { return items.empty(); }
    // The answer's "total" and the list under `listKey`.
    static Paged fromJson(const QJsonObject& o, const QString& listKey);
    friend bool operator==(const Paged&, const Paged&) = default;
};

// The payment details are optional one by one, so a caller must check the one it needs before
// opening a page or showing an address.
struct TopupIntent {
    qint64 paymentId = 0;
    std::optional<QString> payUrl;
    std::optional<QString> payAddress;
    std::optional<QString> payAmount;
    std::optional<QString> payCurrency;
    std::optional<QString> networkLabel;

    static TopupIntent fromJson(const QJsonObject& o);
    friend bool operator==(const TopupIntent&, const TopupIntent&) = default;
};

struct CryptoNetwork {
    QString currency;
    QString coinLabel;
    QString networkLabel;

    static CryptoNetwork fromJson(const QJsonObject& o);
    friend bool operator==(const CryptoNetwork&, const CryptoNetwork&) = default;
};

struct CryptoQuote {
    bool available = false;
    std::optional<QString> reason;
    // Stays text and is not a Money, whose amounts in this code are read through amountIrr().
    std::optional<QString> amountForeign;
    std::vector<CryptoNetwork> networks;

    static CryptoQuote fromJson(const QJsonObject& o);
    friend bool operator==(const CryptoQuote&, const CryptoQuote&) = default;
};

struct PaymentStatus {
    QString status;
    QString statusLabel;
    bool settled = false;
    std::optional<qint64> confirmations;

    bool isFinal() const;
    // False while the payment is still open, so a caller that polls sees three outcomes: not
    // final, final and settled, or failed. Testing !settled alone would report an open payment as
    // failed.
    bool failed() const { return isFinal() && !settled; }
    static PaymentStatus fromJson(const QJsonObject& o);
    friend bool operator==(const PaymentStatus&, const PaymentStatus&) = default;
};

struct RefundRequest {
    qint64 id = 0;
    QString status = QStringLiteral("pending");
    QString statusLabel;
    std::optional<QString> decisionNote;

    // An exact, case-sensitive comparison with the raw status: "pending" matches and "Pending"
    // does not. A default-constructed request counts as pending.
    bool isPending() const { return status == QLatin1String("pending"); }
    static RefundRequest fromJson(const QJsonObject& o);
    friend bool operator==(const RefundRequest&, const RefundRequest&) = default;
};

struct RefundState {
    bool canRequest = false;
    QString message;
    qint64 windowDays = 0;
    qint64 queryThreshold = 0;
    qint64 queriesCounted = 0;
    // None when the state holds no refund request; this is separate from canRequest, so check
    // both.
    std::optional<RefundRequest> request;

    static RefundState fromJson(const QJsonObject& o);
    friend bool operator==(const RefundState&, const RefundState&) = default;
};

struct GiftRedemption {
    Money amountIrr;

    static GiftRedemption fromJson(const QJsonObject& o);
    friend bool operator==(const GiftRedemption&, const GiftRedemption&) = default;
};

// The reading rules, shared by the records and the repository's small answers.
namespace json {
// Takes the value itself, so the caller looks it up first. Call it before QJsonValue::toObject(),
// which turns any other kind into an empty object without complaint.
void requireObject(const QJsonValue& v, const QString& key);
qint64 integer(const QJsonObject& o, const QString& key);
// The optional result lets a caller tell a missing number from 0, which the plain qint64 of
// integer cannot express. The same holds for the other opt readers beside their plain
// counterparts.
std::optional<qint64> optInteger(const QJsonObject& o, const QString& key);
QString text(const QJsonObject& o, const QString& key);
std::optional<QString> optText(const QJsonObject& o, const QString& key);
// Absent or null gives none; another kind than a boolean fails.
std::optional<bool> optFlag(const QJsonObject& o, const QString& key);
bool flag(const QJsonObject& o, const QString& key);
qint64 number(const QJsonObject& o, const QString& key);
Money money(const QJsonObject& o, const QString& key);
std::optional<QString> optNumberText(const QJsonObject& o, const QString& key);
QString numberText(const QJsonObject& o, const QString& key);
// The object under `key`, or none when absent or null; another kind fails.
std::optional<QJsonObject> optObject(const QJsonObject& o, const QString& key);
} // namespace json

} // namespace quelbor::billing
