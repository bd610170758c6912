#pragma once
// The desktop plans page's decisions and texts: the standing card, the period
// the user picked, the yearly label, the featured plan and each plan card.
// The page lays these out; colours are palette roles ("accent", "success",
// "warning", "danger", "muted", "secondary").
//
// QML: PlansPageModel { controller: Billing.subscription }  ... model.cards, model.choose(index)

#include "app/features/billing/billing_records.h"
#include "app/features/billing/subscription_controller.h"

#include <QCoro/QCoroQmlTask>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>

#include <QtQml/qqmlregistration.h>
#include <optional>

namespace quelbor::billing {

// The plans page's fixed texts; the words it shares with the compact screens
// (the periods, the units, the current plan) are the billing texts'.
struct PlansPageTexts {
    Q_GADGET
    QML_VALUE_TYPE(plansPageTexts)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString subtitle MEMBER subtitle CONSTANT)
    Q_PROPERTY(QString wallet MEMBER wallet CONSTANT)
    Q_PROPERTY(QString invoices MEMBER invoices CONSTANT)
    Q_PROPERTY(QString daysLeft MEMBER daysLeft CONSTANT)
    Q_PROPERTY(QString registeredNetworks MEMBER registeredNetworks CONSTANT)
    Q_PROPERTY(QString autoRenew MEMBER autoRenew CONSTANT)
    Q_PROPERTY(QString noSubscriptionTitle MEMBER noSubscriptionTitle CONSTANT)
    Q_PROPERTY(QString noSubscriptionText MEMBER noSubscriptionText CONSTANT)
    Q_PROPERTY(QString recommended MEMBER recommended CONSTANT)
    Q_PROPERTY(QString securePayment MEMBER securePayment CONSTANT)
    Q_PROPERTY(QString officialInvoice MEMBER officialInvoice CONSTANT)
    Q_PROPERTY(QString daysCarried MEMBER daysCarried CONSTANT)
    Q_PROPERTY(QString supportInAll MEMBER supportInAll CONSTANT)
public:
    // The page's own.
    QString title;
    QString subtitle;
    QString wallet;
    QString invoices;
    QString daysLeft;
    QString registeredNetworks;
    QString autoRenew;
    // Said by the model: the standing card without a subscription, the featured pill and the reassurances.
    QString noSubscriptionTitle;
    QString noSubscriptionText;
    QString recommended;
    QString securePayment;
    QString officialInvoice;
    QString daysCarried;
    QString supportInAll;
};
const PlansPageTexts& plansPageTexts();

namespace plans_page {

// The paid plans, in the catalogue's order.
std::vector<Plan> paidPlans(const PlanCatalogue& catalogue);
// Among the paid plans: the first non-current one with a badge, else the
// middle one of three or more, else none.
std::optional<std::size_t> featured(const std::vector<Plan>& paid);
QString yearlyLabel(const std::vector<Plan>& plans);
// Empty when the prices include VAT.
QString vatNote(const PlanCatalogue& catalogue);
QString heading(const SubscriptionView& view);
QVariantMap standing(const SubscriptionView& view);
QVariantList cards(const SubscriptionView& view, BillingPeriod period);
QString checkoutPath(qint64 planId, BillingPeriod period);

inline constexpr double cardsRowWidth = 900;
inline constexpr double standingRowWidth = 760;

} // namespace plans_page

class PlansPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quelbor::billing::SubscriptionController* controller READ controller WRITE setController NOTIFY
                   changed)
    Q_PROPERTY(bool hasView READ hasView NOTIFY changed)
    // "monthly" or "yearly": the user's pick, else the view's preferred period.
    Q_PROPERTY(QString period READ period NOTIFY changed)
    Q_PROPERTY(int segment READ segment NOTIFY changed)
    Q_PROPERTY(QStringList segments READ segments NOTIFY changed)
    Q_PROPERTY(QString heading READ heading NOTIFY changed)
    Q_PROPERTY(QString vatNote READ vatNote NOTIFY changed)
    Q_PROPERTY(QVariantMap standing READ standing NOTIFY changed)
    Q_PROPERTY(QVariantList cards READ cards NOTIFY changed)
    Q_PROPERTY(QVariantList trust READ trust CONSTANT)
    Q_PROPERTY(quelbor::billing::PlansPageTexts texts READ texts CONSTANT)
public:
    explicit PlansPageModel(QObject* parent = nullptr);

    SubscriptionController* controller() const { return _controller; }
    void setController(SubscriptionController* controller);
    bool hasView() const;
    QString period() const;
    int segment() const;
    QStringList segments() const;
    QString heading() const;
    QString vatNote() const;
    QVariantMap standing() const;
    QVariantList cards() const;
    static QVariantList trust();
    const PlansPageTexts& texts() const { return plansPageTexts(); }

    // The page's refresh: ends when the plans and the subscription were read again or failed.
    Q_INVOKABLE QCoro::QmlTask refresh();
    // Segment 0 picks monthly, any other yearly.
    Q_INVOKABLE void choose(int segment);
    Q_INVOKABLE static bool cardsSideBySide(double width, int count) {
        return width >= plans_page::cardsRowWidth && count > 0;
    }
    Q_INVOKABLE static bool standingInRow(double width) { return width >= plans_page::standingRowWidth; }

signals:
    void changed();

private:
    BillingPeriod shownPeriod() const;
    const SubscriptionView* view() const;

    QPointer<SubscriptionController> _controller;
    QMetaObject::Connection _watch;
    std::optional<BillingPeriod> _picked;
};

} // namespace quelbor::billing
