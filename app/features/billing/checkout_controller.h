#pragma once
// Buying one plan for one period: the service's quote (asked afresh each time
// checkout opens), a discount code, and the purchase: an invoice paid from
// the wallet, or, when the wallet falls short, a top-up bound to the invoice
// followed until it settles. Success is told only once the invoice reads back
// as paid; the subscription and the wallet are then read again.

#include "app/core/provider.h"
#include "app/features/billing/billing_records.h"
#include "app/features/billing/loadable.h"
#include "app/features/billing/payment_flow.h"

#include <variant>

namespace quelbor::billing {

struct CheckoutTarget {
    qint64 planId = 0;
    BillingPeriod period = BillingPeriod::monthly;
    friend auto operator<=>(const CheckoutTarget&, const CheckoutTarget&) = default;
};

struct CheckoutPaid {
    Invoice invoice;
};
struct CheckoutNeedsPayment {
    Invoice invoice;
    Money shortfall;
};
// The pay answer could not be read: the invoice may be paid or not.
struct CheckoutUnknown {
    Invoice invoice;
};
using CheckoutOutcome = std::variant<CheckoutPaid, CheckoutNeedsPayment, CheckoutUnknown>;

// Creates the invoice (or takes the one given, still payable) and pays it
// from the wallet; a refusal for lack of balance becomes
// CheckoutNeedsPayment, an unreadable pay answer CheckoutUnknown, every
// other failure is raised. invoice() tells which invoice the attempt used,
// also after a failure; maybeCreated() that the service answered the
// invoice's creation with a success that did not read (the invoice may
// exist though its id is unknown).
class CheckoutAction {
public:
    explicit CheckoutAction(ProviderScope& scope)
        : _scope(scope) {}
    QCoro::Task<CheckoutOutcome> buy(std::optional<QString> code, BillingPeriod period, qint64 planId,
                                     std::optional<Invoice> payable = std::nullopt);
    const std::optional<Invoice>& invoice() const { return _invoice; }
    bool maybeCreated() const { return _maybeCreated; }

private:
    ProviderScope& _scope;
    std::optional<Invoice> _invoice;
    bool _maybeCreated = false;
};

// The base is named in full: qmllint knows it only by that name.
class CheckoutController : public quelbor::billing::Loadable {
    Q_OBJECT
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool codeBusy READ codeBusy NOTIFY changed)
    Q_PROPERTY(QString celebration READ celebration NOTIFY changed)
    Q_PROPERTY(quelbor::billing::PaymentFlow* flow READ flow CONSTANT)
public:
    CheckoutController(ProviderScope& scope, CheckoutTarget target, QObject* parent = nullptr);

    const CheckoutTarget& target() const { return _target; }
    const std::optional<Quote>& value() const { return _value; }
    // The code of the quote shown, which the purchase sends: it changes only
    // when the quote asked for a new code arrives, and a refused code is none.
    const std::optional<QString>& code() const { return _code; }
    // The invoice an earlier attempt left unpaid or unconfirmed; the next
    // attempt reads it back before anything else is created.
    std::optional<Invoice> keptInvoice() const {
        return _kept ? std::optional<Invoice>(_kept->invoice) : std::nullopt;
    }

    // The page opened: no code in force, a new quote.
    Q_INVOKABLE void open();
    QCoro::Task<> applyCode(QString text);
    QCoro::Task<> buy();
    Q_INVOKABLE void applyCodeDetached(const QString& text);
    Q_INVOKABLE void buyDetached();
    // The success dialog was closed.
    Q_INVOKABLE void dismissCelebration();

    bool busy() const { return _busy; }
    bool codeBusy() const { return _codeBusy; }
    // The success dialog's text; empty while none is shown.
    QString celebration() const { return _celebration; }
    PaymentFlow* flow() { return &_flow; }

signals:
    void snack(const QString& tone, const QString& text);
    // After the success dialog: the subscription page, replacing this one.
    void finished();

protected:
    QCoro::Task<std::function<void()>> fetch() override;
    // Only at sign-out (nothing else invalidates a checkout).
    void clearValue() override;
    QVariant present() const override;

private:
    struct Kept {
        Invoice invoice;
        std::optional<QString> code;
    };
    // An invoice the service may have made without a readable answer: the
    // code and the total it was asked for, to find it again in the list.
    struct Unsure {
        std::optional<QString> code;
        Money total;
    };
    // Whether the invoice is paid on the service (read back when the answer
    // at hand does not say so; none when that fails). The account's data is
    // read again when paid or unknown.
    QCoro::Task<std::optional<bool>> confirmPaid(Invoice invoice);
    struct Earlier {
        std::optional<Invoice> invoice; // as the service has it now
        bool paid = false;
    };
    // The kept invoice read back: paid, still payable for `code`, or gone
    // (nothing kept any more). Its read failing fails the attempt. Without a
    // kept invoice but with an unsure one, the newest payable invoice of the
    // same code and total in the list is the attempt's.
    QCoro::Task<Earlier> earlierInvoice(std::optional<QString> code);

    ProviderScope& _scope;
    CheckoutTarget _target;
    std::optional<Quote> _value;
    std::optional<QString> _code;
    std::optional<QString> _asked; // the code of the quote being read
    std::optional<Kept> _kept;
    std::optional<Unsure> _unsure;
    bool _busy = false;
    bool _codeBusy = false;
    QString _celebration;
    PaymentFlow _flow;
};

namespace checkout_texts {
QVariantMap page(const Quote& q);
} // namespace checkout_texts

extern const ProviderFamily<CheckoutController, CheckoutTarget> checkoutProvider;

} // namespace quelbor::billing
