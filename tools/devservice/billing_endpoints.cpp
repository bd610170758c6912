// Billing: a small consistent ledger per user. Plans and periods, the
// subscription, quotes with VAT and discount codes, invoices, wallet payment
// (refused with the shortfall), top-up intents with a payment page this
// service serves itself ("/dev/pay/<id>", a plain form with "pay" and "fail"),
// crypto networks, payment status, gift codes and refund requests.
//
// For tests, POST /dev/billing/auto-renew {"answer": "decline" | "refuse" |
// "garble" | ""} makes later auto-renew changes be declined (the unchanged
// flag answered), refused (409 with the service's message) or answered with
// a flag that does not read, each leaving the setting as it was.
#include "tools/devservice/demo_account.h"
#include "tools/devservice/dev_service.h"

#include <QDateTime>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QUrlQuery>

#include <algorithm>
#include <vector>

namespace quelbor::dev {

namespace {

using Status = QHttpServerResponse::StatusCode;
using Method = QHttpServerRequest::Method;

struct DevPlan {
    qint64 id;
    QString slug;
    QString name;
    QString description;
    QString badge;
    bool isFree;
    qint64 monthlyIrr;
    qint64 yearlyIrr;
    QStringList features;
};

struct DevMovement {
    qint64 id;
    QString type;
    qint64 amountIrr;
    QString description;
    QString date;
    qint64 balanceAfter;
};

struct DevInvoiceRow {
    QString description;
    qint64 totalIrr;
};

struct DevInvoice {
    qint64 id;
    QString number;
    QString status = "pending";
    qint64 planId;
    QString period;
    qint64 subtotal, periodDiscount, couponDiscount, tax, total;
    QString issued, due, paid;
    std::vector<DevInvoiceRow> items;
};

struct DevPayment {
    qint64 id;
    QString token; // the payment page's secret
    qint64 amountIrr;
    QString gateway;
    QString currency;
    std::optional<qint64> invoiceId;
    QString key;
    QString status = "waiting";
    bool settled = false;
    std::optional<qint64> paidInvoiceId;
};

struct DevRefund {
    qint64 id;
    qint64 invoiceId;
    QString status = "pending";
    QString date;
};

struct DevSubscription {
    qint64 planId;
    QString period;
    qint64 days;
    bool autoRenew = false;
};

struct DevAccount {
    qint64 balance = 0;                 // the sum of the movements
    std::vector<DevMovement> movements; // oldest first
    std::vector<DevInvoice> invoices;   // oldest first
    std::vector<DevPayment> payments;
    std::vector<DevRefund> refunds;
    std::optional<DevSubscription> subscription;
    QStringList usedGifts;
};

struct DevBilling {
    std::vector<DevPlan> plans{
        {1,
         "free",
         QStringLiteral("رایگان"),
         QStringLiteral("DNS هوشمند برای همیشه، بدون تنظیمات"),
         {},
         true,
         0,
         0,
         {QStringLiteral("یک دستگاه"), QStringLiteral("سرویس\u200cهای پایه")}},
        {2,
         "pro",
         QStringLiteral("حرفه\u200cای"),
         QStringLiteral("همهٔ سرویس\u200cها با انتخاب مسیر"),
         QStringLiteral("محبوب"),
         false,
         1500000,
         15000000,
         {QStringLiteral("سه دستگاه"), QStringLiteral("انتخاب سرور برای هر سرویس"),
          QStringLiteral("گزارش درخواست\u200cها")}},
        {3,
         "family",
         QStringLiteral("خانواده"),
         QStringLiteral("برای همهٔ دستگاه\u200cهای خانه"),
         {},
         false,
         2500000,
         24000000,
         {QStringLiteral("شش دستگاه"), QStringLiteral("پالایش محتوا"), QStringLiteral("مسیر ویژه")}},
    };
    int vatRate = 10;
    QString autoRenewAnswer; // "" carries the change out; see the file's head
    QHash<qint64, DevAccount> accounts;
    qint64 nextId = 1;
    QHash<QString, qint64> gifts{{"GIFT-1000-2000-3000", 1000000}, {"GIFT-5000-6000-7000", 2000000}};

    const DevPlan* plan(qint64 id) const {
        for (const auto& p : plans)
            if (p.id == id)
                return &p;
        return nullptr;
    }
    DevAccount& account(qint64 user);
};

QString today() {
    // A Jalali-looking date text, as the service prepares them.
    const QDate d = QDate::currentDate();
    return QStringLiteral("1405/%1/%2")
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'));
}

QString periodLabel(const QString& period) {
    return period == "yearly" ? QStringLiteral("سالانه") : QStringLiteral("ماهانه");
}

QString invoiceStatusLabel(const QString& status) {
    if (status == "paid")
        return QStringLiteral("پرداخت\u200cشده");
    if (status == "refunded")
        return QStringLiteral("مسترد شده");
    if (status == "void")
        return QStringLiteral("باطل");
    if (status == "cancelled")
        return QStringLiteral("لغو شده");
    return QStringLiteral("در انتظار پرداخت");
}

struct Pricing {
    qint64 subtotal = 0, periodDiscount = 0, couponDiscount = 0, tax = 0, total = 0;
    bool discountOk = true;
    QString discountMessage;
};

Pricing price(const DevBilling& b, const DevPlan& p, const QString& period, const QString& code) {
    Pricing r;
    const bool yearly = period == "yearly";
    r.subtotal = yearly ? p.monthlyIrr * 12 : p.monthlyIrr;
    r.periodDiscount = yearly ? p.monthlyIrr * 12 - p.yearlyIrr : 0;
    const qint64 base = r.subtotal - r.periodDiscount;
    if (!code.isEmpty()) {
        if (code.compare("WELCOME20", Qt::CaseInsensitive) == 0) {
            r.couponDiscount = base / 5;
            r.discountMessage = QStringLiteral("۲۰٪ تخفیف خوش\u200cآمد اعمال شد.");
        } else {
            r.discountOk = false;
            r.discountMessage = QStringLiteral("کد تخفیف معتبر نیست.");
        }
    }
    const qint64 taxable = base - r.couponDiscount;
    r.tax = taxable * b.vatRate / 100;
    r.total = taxable + r.tax;
    return r;
}

QJsonValue orNull(const QString& s) {
    return s.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(s);
}

QJsonObject subscriptionJson(const DevBilling& b, const DevSubscription& s) {
    const DevPlan* p = b.plan(s.planId);
    return {{"id", 1},
            {"plan_slug", p->slug},
            {"plan_name", p->name},
            {"status", "active"},
            {"period", s.period},
            {"expires_at_jalali", QStringLiteral("1406/01/15")},
            {"days_remaining", s.days},
            {"auto_renew", s.autoRenew},
            {"is_free", p->isFree}};
}

QJsonObject invoiceJson(const DevInvoice& i) {
    QJsonArray items;
    for (const auto& row : i.items)
        items.append(QJsonObject{{"description", row.description},
                                 {"qty", 1},
                                 {"unit_price_irr", row.totalIrr},
                                 {"total_irr", row.totalIrr},
                                 {"is_taxable", true}});
    return {{"id", i.id},
            {"number", i.number},
            {"status", i.status},
            {"status_label", invoiceStatusLabel(i.status)},
            {"subtotal_irr", i.subtotal},
            {"period_discount_irr", i.periodDiscount},
            {"coupon_discount_irr", i.couponDiscount},
            {"autorenew_discount_irr", 0},
            {"taxable_base_irr", i.subtotal - i.periodDiscount - i.couponDiscount},
            {"vat_rate", 10},
            {"tax_irr", i.tax},
            {"total_irr", i.total},
            {"issued_at_jalali", i.issued},
            {"due_at_jalali", orNull(i.due)},
            {"paid_at_jalali", orNull(i.paid)},
            {"is_payable", i.status == "pending"},
            {"items", items}};
}

void addMovement(DevBilling& b, DevAccount& a, const QString& type, qint64 amount,
                 const QString& description) {
    a.balance += amount;
    a.movements.push_back({b.nextId++, type, amount, description, today(), a.balance});
}

// An account is first seen with the demo account's wallet: its top-up and the
// referral reward paid so far.
DevAccount& DevBilling::account(qint64 user) {
    if (const auto it = accounts.find(user); it != accounts.end())
        return *it;
    DevAccount& a = accounts[user];
    const DemoAccount& demo = demoAccount();
    addMovement(*this, a, "deposit", demo.topUpIrr, QStringLiteral("افزایش موجودی"));
    if (const qint64 earned = demo.earnedToman())
        addMovement(*this, a, "referral", earned * DemoAccount::rialsPerToman, QStringLiteral("پاداش معرفی"));
    return a;
}

DevInvoice* findInvoice(DevAccount& a, qint64 id) {
    for (auto& i : a.invoices)
        if (i.id == id)
            return &i;
    return nullptr;
}

// Pays a pending invoice from the balance: the purchase movement and the new subscription.
bool settleInvoice(DevBilling& b, DevAccount& a, DevInvoice& i) {
    if (i.status != "pending" || a.balance < i.total)
        return false;
    addMovement(b, a, "purchase", -i.total, QStringLiteral("خرید ") + i.items.front().description);
    i.status = "paid";
    i.paid = today();
    i.due.clear();
    a.subscription = DevSubscription{i.planId, i.period, i.period == "yearly" ? 365 : 30, false};
    return true;
}

QJsonObject paymentStatusJson(const DevPayment& p) {
    QString label = QStringLiteral("در انتظار پرداخت");
    if (p.settled)
        label = QStringLiteral("پرداخت تأیید شد");
    else if (p.status == "failed")
        label = QStringLiteral("پرداخت ناموفق بود");
    QJsonObject o{
        {"payment_id", p.id},
        {"status", p.status},
        {"status_label", label},
        {"settled", p.settled},
        {"amount_irr", p.amountIrr},
        {"paid_invoice_id", p.paidInvoiceId ? QJsonValue(*p.paidInvoiceId) : QJsonValue(QJsonValue::Null)}};
    if (p.gateway == "nowpayments") {
        o.insert("confirmations", p.settled ? 3 : 0);
        o.insert("pay_currency", p.currency);
        o.insert("pay_address", QStringLiteral("TQn9Y2khEsLJW1ChVWFMSMeRDow5KcbLSE"));
    }
    return o;
}

DevPayment* findPayment(DevBilling& b, qint64 id, qint64* owner = nullptr) {
    for (auto it = b.accounts.begin(); it != b.accounts.end(); ++it)
        for (auto& p : it->payments)
            if (p.id == id) {
                if (owner)
                    *owner = it.key();
                return &p;
            }
    return nullptr;
}

QString pageHtml(const DevPayment& p, const QString& token, const QString& note) {
    const QString amount = QString::number(p.amountIrr / 10);
    QString html =
        QStringLiteral("<!doctype html><html lang=\"fa\" dir=\"rtl\"><head><meta "
                       "charset=\"utf-8\"><title>درگاه آزمایشی</title>"
                       "<style>body{font-family:sans-serif;max-width:420px;margin:48px auto;padding:0 16px}"
                       "button{font-size:18px;padding:10px 24px;margin:6px}</style></head><body>"
                       "<h1>درگاه پرداخت آزمایشی</h1><p>پرداخت شمارهٔ %1: %2 تومان</p><p>%3</p>")
            .arg(p.id)
            .arg(amount, note.toHtmlEscaped());
    if (p.status == "waiting")
        html += QStringLiteral("<form method=\"post\"><input type=\"hidden\" name=\"t\" value=\"%1\">"
                               "<button name=\"outcome\" value=\"pay\">pay</button>"
                               "<button name=\"outcome\" value=\"fail\">fail</button></form>")
                    .arg(token);
    html += QStringLiteral("</body></html>");
    return html;
}

QHttpServerResponse htmlResponse(const QString& html, Status status = Status::Ok) {
    return QHttpServerResponse("text/html; charset=utf-8", html.toUtf8(), status);
}

QHttpServerResponse badRequest(const QString& message, const QString& reason) {
    return DevService::error(Status::BadRequest, message, reason);
}

void registerBilling(DevService& s) {
    auto& b = s.feature<DevBilling>();

    s.server().route("/api/billing/plans", Method::Get, [&s, &b](const QHttpServerRequest& r) {
        DevUser* u = s.signedInUser(r);
        if (!u)
            return DevService::unauthorized();
        auto& a = b.account(u->id);
        QJsonArray plans;
        for (const auto& p : b.plans) {
            const bool current = a.subscription ? a.subscription->planId == p.id : p.isFree;
            plans.append(
                QJsonObject{{"id", p.id},
                            {"slug", p.slug},
                            {"name", p.name},
                            {"description", p.description},
                            {"badge", orNull(p.badge)},
                            {"is_free", p.isFree},
                            {"is_current", current},
                            {"monthly_irr", p.monthlyIrr},
                            {"yearly_irr", p.yearlyIrr},
                            {"yearly_monthly_equivalent_irr", p.yearlyIrr / 12},
                            {"yearly_saving_irr", p.monthlyIrr * 12 - p.yearlyIrr},
                            {"yearly_discount_percent",
                             p.isFree ? 0 : (p.monthlyIrr * 12 - p.yearlyIrr) * 100.0 / (p.monthlyIrr * 12)},
                            {"features", QJsonArray::fromStringList(p.features)},
                            {"max_devices", 3},
                            {"allow_filters", !p.isFree}});
        }
        return DevService::json(
            {{"plans", plans},
             {"subscription",
              a.subscription ? QJsonValue(subscriptionJson(b, *a.subscription)) : QJsonValue()},
             {"vat_rate", b.vatRate},
             {"vat_included_in_price", false}});
    });

    s.server().route("/api/billing/subscription", Method::Get, [&s, &b](const QHttpServerRequest& r) {
        DevUser* u = s.signedInUser(r);
        if (!u)
            return DevService::unauthorized();
        auto& a = b.account(u->id);
        const bool paid = a.subscription && !b.plan(a.subscription->planId)->isFree;
        return DevService::json(
            {{"subscription",
              a.subscription ? QJsonValue(subscriptionJson(b, *a.subscription)) : QJsonValue()},
             {"limits", QJsonObject{{"max_authorized_ips", paid ? 3 : 1}, {"authorized_ips_used", 1}}},
             {"autorenew", QJsonObject{{"available", paid}, {"discount_percent", 5}, {"grace_days", 3}}}});
    });

    s.server().route(
        "/api/billing/subscription/auto-renew", Method::Post, [&s, &b](const QHttpServerRequest& r) {
            DevUser* u = s.signedInUser(r);
            if (!u)
                return DevService::unauthorized();
            auto& a = b.account(u->id);
            const bool wanted = DevService::jsonBody(r).value_or(QJsonObject()).value("enabled").toBool();
            if (!a.subscription || b.plan(a.subscription->planId)->isFree)
                return DevService::json({{"auto_renew", false}}); // declined without failing
            if (b.autoRenewAnswer == QLatin1String("decline"))
                return DevService::json({{"auto_renew", a.subscription->autoRenew}});
            if (b.autoRenewAnswer == QLatin1String("refuse"))
                return DevService::error(Status::Conflict,
                                         QStringLiteral("تمدید خودکار برای این اشتراک ممکن نیست."),
                                         "auto_renew_refused");
            if (b.autoRenewAnswer == QLatin1String("garble"))
                return DevService::json({{"auto_renew", "?"}});
            a.subscription->autoRenew = wanted;
            return DevService::json({{"auto_renew", wanted}});
        });

    auto purchase = [&b](const QJsonObject& body, const DevPlan** plan, QString* period, QString* code) {
        *plan = b.plan(body.value("plan_id").toInteger(-1));
        *period = body.value("period").toString();
        *code = body.value("discount_code").toString().trimmed();
        return *plan && !(*plan)->isFree && (*period == "monthly" || *period == "yearly");
    };

    s.server().route("/api/billing/quote", Method::Post, [&s, &b, purchase](const QHttpServerRequest& r) {
        DevUser* u = s.signedInUser(r);
        if (!u)
            return DevService::unauthorized();
        const DevPlan* p;
        QString period, code;
        if (!purchase(DevService::jsonBody(r).value_or(QJsonObject()), &p, &period, &code))
            return badRequest(QStringLiteral("این پلن قابل خرید نیست."), "invalid_plan");
        auto& a = b.account(u->id);
        const Pricing pr = price(b, *p, period, code);
        QJsonObject q{{"plan_name", p->name},
                      {"period", period},
                      {"subtotal_irr", pr.subtotal},
                      {"period_discount_irr", pr.periodDiscount},
                      {"coupon_discount_irr", pr.couponDiscount},
                      {"vat_rate", b.vatRate},
                      {"taxable_base_irr", pr.subtotal - pr.periodDiscount - pr.couponDiscount},
                      {"tax_irr", pr.tax},
                      {"total_irr", pr.total},
                      {"wallet_balance_irr", a.balance},
                      {"shortfall_irr", std::max<qint64>(0, pr.total - a.balance)},
                      {"discount_ok", pr.discountOk},
                      {"discount_message", orNull(pr.discountMessage)}};
        if (a.subscription && !b.plan(a.subscription->planId)->isFree) {
            const DevPlan* current = b.plan(a.subscription->planId);
            q.insert("current_plan_name", current->name);
            q.insert("current_days_remaining", a.subscription->days);
            q.insert("carried_days", a.subscription->days * current->monthlyIrr / p->monthlyIrr);
        }
        return DevService::json(q);
    });

    s.server().route("/api/billing/invoices", Method::Post, [&s, &b, purchase](const QHttpServerRequest& r) {
        DevUser* u = s.signedInUser(r);
        if (!u)
            return DevService::unauthorized();
        const DevPlan* p;
        QString period, code;
        if (!purchase(DevService::jsonBody(r).value_or(QJsonObject()), &p, &period, &code))
            return badRequest(QStringLiteral("این پلن قابل خرید نیست."), "invalid_plan");
        const Pricing pr = price(b, *p, period, code);
        if (!pr.discountOk)
            return badRequest(pr.discountMessage, "invalid_discount_code");
        auto& a = b.account(u->id);
        DevInvoice i{b.nextId++,
                     {},
                     "pending",
                     p->id,
                     period,
                     pr.subtotal,
                     pr.periodDiscount,
                     pr.couponDiscount,
                     pr.tax,
                     pr.total,
                     today(),
                     QStringLiteral("1405/12/29"),
                     {},
                     {{QStringLiteral("اشتراک ") + p->name + QStringLiteral(" — ") + periodLabel(period),
                       pr.subtotal}}};
        i.number = QStringLiteral("1405-%1").arg(i.id, 5, 10, QLatin1Char('0'));
        a.invoices.push_back(i);
        return DevService::json(invoiceJson(i), Status::Created);
    });

    s.server().route("/api/billing/invoices", Method::Get, [&s, &b](const QHttpServerRequest& r) {
        DevUser* u = s.signedInUser(r);
        if (!u)
            return DevService::unauthorized();
        const QUrlQuery q(r.url());
        const int limit = std::clamp(q.queryItemValue("limit").toInt(), 1, 100);
        const int offset = std::max(0, q.queryItemValue("offset").toInt());
        auto& a = b.account(u->id);
        QJsonArray items;
        const int n = static_cast<int>(a.invoices.size());
        for (int k = offset; k < std::min(n, offset + limit); ++k)
            items.append(invoiceJson(a.invoices[n - 1 - k]));
        return DevService::json({{"total", n}, {"invoices", items}});
    });

    s.server().route(
        "/api/billing/invoices/<arg>", Method::Get, [&s, &b](qint64 id, const QHttpServerRequest& r) {
            DevUser* u = s.signedInUser(r);
            if (!u)
                return DevService::unauthorized();
            DevInvoice* i = findInvoice(b.account(u->id), id);
            if (!i)
                return DevService::error(Status::NotFound, QStringLiteral("فاکتور پیدا نشد."), "not_found");
            QJsonObject o = invoiceJson(*i);
            o.insert("seller", QJsonObject{{"name", QStringLiteral("شرکت نمونهٔ کوئلبر")},
                                           {"tax_id", "14003012345"},
                                           {"vat_note", QStringLiteral("مشمول مالیات بر ارزش افزوده")},
                                           {"address", QStringLiteral("تهران")},
                                           {"phone", "021-00000000"}});
            o.insert("buyer", QJsonObject{{"name", u->firstName + ' ' + u->lastName}, {"phone", u->phone}});
            return DevService::json(o);
        });

    s.server().route(
        "/api/billing/invoices/<arg>/pay", Method::Post, [&s, &b](qint64 id, const QHttpServerRequest& r) {
            DevUser* u = s.signedInUser(r);
            if (!u)
                return DevService::unauthorized();
            auto& a = b.account(u->id);
            DevInvoice* i = findInvoice(a, id);
            if (!i)
                return DevService::error(Status::NotFound, QStringLiteral("فاکتور پیدا نشد."), "not_found");
            if (i->status != "pending")
                return badRequest(QStringLiteral("این فاکتور قابل پرداخت نیست."), "not_payable");
            if (a.balance < i->total)
                return DevService::json(
                    {{"detail", QJsonObject{{"message", QStringLiteral("موجودی کیف پول کافی نیست.")},
                                            {"reason", "insufficient_balance"},
                                            {"shortfall_irr", i->total - a.balance}}}},
                    Status::PaymentRequired);
            settleInvoice(b, a, *i);
            return DevService::json(
                {{"invoice", invoiceJson(*i)}, {"subscription", subscriptionJson(b, *a.subscription)}});
        });

    s.server().route(
        "/api/billing/invoices/<arg>/refund", Method::Get, [&s, &b](qint64 id, const QHttpServerRequest& r) {
            DevUser* u = s.signedInUser(r);
            if (!u)
                return DevService::unauthorized();
            auto& a = b.account(u->id);
            DevInvoice* i = findInvoice(a, id);
            if (!i)
                return DevService::error(Status::NotFound, QStringLiteral("فاکتور پیدا نشد."), "not_found");
            const DevRefund* open = nullptr;
            for (const auto& f : a.refunds)
                if (f.invoiceId == id && f.status != "withdrawn")
                    open = &f;
            QJsonValue request;
            if (open)
                request = QJsonObject{{"id", open->id},
                                      {"invoice_id", id},
                                      {"invoice_number", i->number},
                                      {"status", open->status},
                                      {"status_label", QStringLiteral("درخواست شما در حال بررسی است.")},
                                      {"created_at_jalali", open->date},
                                      {"amount_irr", i->total}};
            const bool can = i->status == "paid" && !open;
            return DevService::json(
                {{"can_request", can},
                 {"message", can ? QStringLiteral("می\u200cتوانید بازگشت وجه این فاکتور را درخواست کنید.")
                                 : QStringLiteral("این فاکتور شرایط بازگشت وجه را ندارد.")},
                 {"evidence", QJsonObject{{"window_days", 7},
                                          {"query_threshold", 500},
                                          {"queries_counted", 42},
                                          {"window_ends_at_jalali", QStringLiteral("1405/12/07")}}},
                 {"request", request}});
        });

    s.server().route(
        "/api/billing/invoices/<arg>/refund", Method::Post, [&s, &b](qint64 id, const QHttpServerRequest& r) {
            DevUser* u = s.signedInUser(r);
            if (!u)
                return DevService::unauthorized();
            auto& a = b.account(u->id);
            DevInvoice* i = findInvoice(a, id);
            const QString reason =
                DevService::jsonBody(r).value_or(QJsonObject()).value("reason").toString().trimmed();
            if (!i || i->status != "paid")
                return badRequest(QStringLiteral("این فاکتور شرایط بازگشت وجه را ندارد."),
                                  "refund_not_allowed");
            for (const auto& f : a.refunds)
                if (f.invoiceId == id && f.status == "pending")
                    return badRequest(QStringLiteral("درخواستی برای این فاکتور در جریان است."),
                                      "refund_pending");
            if (reason.isEmpty())
                return badRequest(QStringLiteral("دلیل درخواست را بنویسید."), "reason_required");
            DevRefund f{b.nextId++, id, "pending", today()};
            a.refunds.push_back(f);
            return DevService::json({{"id", f.id},
                                     {"invoice_id", id},
                                     {"status", f.status},
                                     {"status_label", QStringLiteral("درخواست شما در حال بررسی است.")},
                                     {"created_at_jalali", f.date}},
                                    Status::Created);
        });

    s.server().route(
        "/api/billing/refund-requests/<arg>", Method::Delete,
        [&s, &b](qint64 id, const QHttpServerRequest& r) {
            DevUser* u = s.signedInUser(r);
            if (!u)
                return DevService::unauthorized();
            for (auto& f : b.account(u->id).refunds)
                if (f.id == id) {
                    if (f.status != "pending")
                        return badRequest(QStringLiteral("این درخواست دیگر قابل لغو نیست."), "not_pending");
                    f.status = "withdrawn";
                    return DevService::json({});
                }
            return DevService::error(Status::NotFound, QStringLiteral("درخواست پیدا نشد."), "not_found");
        });

    s.server().route("/api/billing/wallet", Method::Get, [&s, &b](const QHttpServerRequest& r) {
        DevUser* u = s.signedInUser(r);
        if (!u)
            return DevService::unauthorized();
        auto& a = b.account(u->id);
        return DevService::json({{"balance_irr", a.balance},
                                 {"is_frozen", false},
                                 {"freeze_reason", QJsonValue()},
                                 {"min_topup_irr", 100000},
                                 {"max_topup_irr", 500000000},
                                 {"crypto_available", true},
                                 {"gift_cards_enabled", true},
                                 {"gateway_available", true}});
    });

    s.server().route("/api/billing/wallet/transactions", Method::Get, [&s, &b](const QHttpServerRequest& r) {
        DevUser* u = s.signedInUser(r);
        if (!u)
            return DevService::unauthorized();
        const QUrlQuery q(r.url());
        const int limit = std::clamp(q.queryItemValue("limit").toInt(), 1, 100);
        const int offset = std::max(0, q.queryItemValue("offset").toInt());
        auto& a = b.account(u->id);
        QJsonArray items;
        const int n = static_cast<int>(a.movements.size());
        for (int k = offset; k < std::min(n, offset + limit); ++k) {
            const DevMovement& m = a.movements[n - 1 - k];
            items.append(QJsonObject{{"id", m.id},
                                     {"type", m.type},
                                     {"amount_irr", m.amountIrr},
                                     {"description", m.description},
                                     {"created_at_jalali", m.date},
                                     {"balance_after_irr", m.balanceAfter}});
        }
        return DevService::json({{"total", n}, {"transactions", items}});
    });

    s.server().route("/api/billing/wallet/redeem-gift", Method::Post, [&s, &b](const QHttpServerRequest& r) {
        DevUser* u = s.signedInUser(r);
        if (!u)
            return DevService::unauthorized();
        auto& a = b.account(u->id);
        const QString code = DevService::jsonBody(r).value_or(QJsonObject()).value("code").toString();
        if (!b.gifts.contains(code) || a.usedGifts.contains(code))
            return badRequest(QStringLiteral("کد هدیه معتبر نیست یا قبلاً استفاده شده است."),
                              "invalid_gift_code");
        a.usedGifts << code;
        addMovement(b, a, "bonus", b.gifts.value(code), QStringLiteral("کارت هدیه"));
        return DevService::json(
            {{"amount_irr", b.gifts.value(code)}, {"code_prefix", code.left(4)}, {"balance_irr", a.balance}});
    });

    s.server().route("/api/billing/crypto/networks", Method::Get, [&s](const QHttpServerRequest& r) {
        if (!s.signedInUser(r))
            return DevService::unauthorized();
        const qint64 amount = QUrlQuery(r.url()).queryItemValue("amount_irr").toLongLong();
        if (amount < 2000000)
            return DevService::json({{"available", false},
                                     {"reason", QStringLiteral("حداقل پرداخت رمزارزی ۲۰۰٬۰۰۰ تومان است.")},
                                     {"networks", QJsonArray{}}});
        return DevService::json(
            {{"available", true},
             {"amount_foreign", QString::number(amount / 650000.0, 'f', 2)},
             {"rate_irr", 650000},
             {"networks",
              QJsonArray{QJsonObject{{"currency", "usdttrc20"},
                                     {"coin_label", QStringLiteral("تتر")},
                                     {"network_label", QStringLiteral("ترون (TRC20)")}},
                         QJsonObject{{"currency", "usdtbsc"},
                                     {"coin_label", QStringLiteral("تتر")},
                                     {"network_label", QStringLiteral("BNB Smart Chain (BEP20)")}}}}});
    });

    s.server().route("/api/billing/wallet/topup", Method::Post, [&s, &b](const QHttpServerRequest& r) {
        DevUser* u = s.signedInUser(r);
        if (!u)
            return DevService::unauthorized();
        auto& a = b.account(u->id);
        const QJsonObject body = DevService::jsonBody(r).value_or(QJsonObject());
        const QJsonValue amountValue = body.value("amount_irr");
        const qint64 amount = amountValue.toInteger(-1);
        const QString gateway = body.value("gateway").toString();
        const QString key = body.value("idempotency_key").toString();
        const QString currency = body.value("pay_currency").toString();
        if (key.isEmpty())
            return badRequest(QStringLiteral("درخواست ناقص است."), "idempotency_key_required");
        if (gateway != "zibal" && gateway != "nowpayments")
            return badRequest(QStringLiteral("این روش پرداخت پشتیبانی نمی\u200cشود."), "invalid_gateway");
        if (amount < 100000)
            return badRequest(QStringLiteral("حداقل مبلغ افزایش موجودی ۱۰٬۰۰۰ تومان است."),
                              "amount_too_small");
        if (gateway == "nowpayments" && currency != "usdttrc20" && currency != "usdtbsc")
            return badRequest(QStringLiteral("شبکهٔ پرداخت را انتخاب کنید."), "invalid_currency");
        std::optional<qint64> invoiceId;
        if (body.contains("invoice_id")) {
            DevInvoice* i = findInvoice(a, body.value("invoice_id").toInteger(-1));
            if (!i || i->status != "pending")
                return badRequest(QStringLiteral("این فاکتور قابل پرداخت نیست."), "not_payable");
            invoiceId = i->id;
        }
        DevPayment* p = nullptr;
        for (auto& existing : a.payments)
            if (existing.key == key)
                p = &existing;
        if (p && (p->amountIrr != amount || p->gateway != gateway || p->currency != currency))
            return DevService::error(Status::Conflict,
                                     QStringLiteral("این پرداخت قبلاً با مشخصات دیگری ثبت شده است."),
                                     "idempotency_conflict");
        if (!p) {
            DevPayment fresh;
            fresh.id = b.nextId++;
            fresh.token = QString::number(QRandomGenerator::system()->generate64(), 36) +
                          QString::number(QRandomGenerator::system()->generate64(), 36);
            fresh.amountIrr = amount;
            fresh.gateway = gateway;
            fresh.currency = currency;
            fresh.invoiceId = invoiceId;
            fresh.key = key;
            a.payments.push_back(fresh);
            p = &a.payments.back();
        }
        QJsonObject intent{
            {"payment_id", p->id},
            {"order_id", QStringLiteral("dev-%1").arg(p->id)},
            {"amount_irr", amount},
            {"pay_url", s.baseUrl() + QStringLiteral("/dev/pay/%1?t=%2").arg(p->id).arg(p->token)}};
        if (gateway == "nowpayments") {
            intent.insert("pay_address", QStringLiteral("TQn9Y2khEsLJW1ChVWFMSMeRDow5KcbLSE"));
            intent.insert("pay_amount", QString::number(amount / 650000.0, 'f', 2).toDouble());
            intent.insert("pay_currency", currency);
            intent.insert("network_label", currency == "usdttrc20" ? QStringLiteral("تتر روی ترون (TRC20)")
                                                                   : QStringLiteral("تتر روی BEP20"));
        }
        return DevService::json(intent, Status::Created);
    });

    s.server().route(
        "/api/billing/payments/<arg>/status", Method::Get, [&s, &b](qint64 id, const QHttpServerRequest& r) {
            DevUser* u = s.signedInUser(r);
            if (!u)
                return DevService::unauthorized();
            qint64 owner = 0;
            DevPayment* p = findPayment(b, id, &owner);
            if (!p || owner != u->id)
                return DevService::error(Status::NotFound, QStringLiteral("پرداخت پیدا نشد."), "not_found");
            return DevService::json(paymentStatusJson(*p));
        });

    s.server().route("/dev/billing/auto-renew", Method::Post, [&b](const QHttpServerRequest& r) {
        b.autoRenewAnswer = DevService::jsonBody(r).value_or(QJsonObject()).value("answer").toString();
        return DevService::json(QJsonObject{{"ok", true}});
    });

    // The payment page: opened by a person in the browser, or posted by tests.
    // The secret in its address stands for the gateway's own session.
    s.server().route("/dev/pay/<arg>", Method::Get, [&b](qint64 id, const QHttpServerRequest& r) {
        DevPayment* p = findPayment(b, id);
        const QString token = QUrlQuery(r.url()).queryItemValue("t");
        if (!p || token != p->token)
            return htmlResponse(QStringLiteral("<p>پرداخت پیدا نشد.</p>"), Status::NotFound);
        return htmlResponse(pageHtml(*p, token, QStringLiteral("یکی را انتخاب کنید.")));
    });

    s.server().route("/dev/pay/<arg>", Method::Post, [&b](qint64 id, const QHttpServerRequest& r) {
        qint64 owner = 0;
        DevPayment* p = findPayment(b, id, &owner);
        const QUrlQuery form(QString::fromUtf8(r.body()));
        const QString token = form.queryItemValue("t");
        if (!p || token != p->token)
            return htmlResponse(QStringLiteral("<p>پرداخت پیدا نشد.</p>"), Status::NotFound);
        if (p->status != "waiting")
            return htmlResponse(pageHtml(*p, token, QStringLiteral("این پرداخت قبلاً تمام شده است.")));
        auto& a = b.account(owner);
        if (form.queryItemValue("outcome") == "pay") {
            p->status = "finished";
            p->settled = true;
            addMovement(b, a, "deposit", p->amountIrr,
                        p->gateway == "zibal" ? QStringLiteral("افزایش موجودی با کارت")
                                              : QStringLiteral("افزایش موجودی با رمزارز"));
            if (p->invoiceId)
                if (DevInvoice* i = findInvoice(a, *p->invoiceId); i && settleInvoice(b, a, *i))
                    p->paidInvoiceId = i->id;
            return htmlResponse(pageHtml(*p, token, QStringLiteral("پرداخت انجام شد. به برنامه برگردید.")));
        }
        p->status = "failed";
        return htmlResponse(pageHtml(*p, token, QStringLiteral("پرداخت انجام نشد. به برنامه برگردید.")));
    });
}

const DevEndpoints billing{"billing", registerBilling};

} // namespace

std::optional<QString> devPaidPlanName(DevService& s, qint64 user) {
    auto& b = s.feature<DevBilling>();
    const auto it = b.accounts.find(user);
    if (it == b.accounts.end() || !it->subscription)
        return std::nullopt;
    const DevPlan* plan = b.plan(it->subscription->planId);
    if (!plan || plan->isFree)
        return std::nullopt;
    return plan->name;
}

} // namespace quelbor::dev
