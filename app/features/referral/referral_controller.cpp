#include "app/features/referral/referral_controller.h"

#include "app/core/app_env.h"
#include "app/core/detached.h"
#include "app/core/qml_scope.h"
#include "app/core/retrying.h"
#include "app/net/api_client.h"
#include "app/net/digits.h"
#include "app/net/json_answer_fields.h"
#include "app/net/money.h"
#include "app/net/session.h"
#include "app/platform/clipboard.h"

#include <QPointer>
#include <QVariantList>

namespace quelbor {

Invitee Invitee::fromJson(const QJsonObject& json) {
    return {json::text(json.value("phone_masked")), json::text(json.value("status")),
            json::text(json.value("status_label")), json::number(json.value("reward_toman"))};
}

QString Invitee::tone() const {
    if (status == "rewarded")
        return QStringLiteral("success");
    if (status == "reversed")
        return QStringLiteral("danger");
    if (status == "qualified")
        return QStringLiteral("info");
    return QStringLiteral("muted");
}

ReferralOverview ReferralOverview::fromJson(const QJsonObject& json) {
    ReferralOverview o;
    o.enabled = json::flag(json.value("enabled"));
    o.code = json::text(json.value("code"));
    o.referrerRewardToman = json::number(json.value("referrer_reward_toman"));
    o.refereeRewardToman = json::number(json.value("referee_reward_toman"));
    o.minPurchaseToman = json::number(json.value("min_purchase_toman"));
    o.totalEarnedToman = json::number(json.value("total_earned_toman"));
    const QJsonValue counts = json.value("counts");
    if (!json::absent(counts)) {
        if (!counts.isObject())
            throw json::unreadable();
        for (const auto& v : counts.toObject())
            json::expectNumber(v);
    }
    o.invited = json::objects(json.value("invited"), Invitee::fromJson);
    return o;
}

namespace referral {

QString money(qint64 tomans) {
    return toPersianDigits(formatThousands(tomans));
}

// clang-format off
QString invitation(const QString& code, const QString& inviteUrl) {
    return QStringLiteral("با کلبور سرویس‌های خارجی بدون تحریم‌شکن باز می‌شوند. با کد معرف من "
                          "«") +
           code + QStringLiteral("» ثبت‌نام کن: ") + inviteUrl;
}

QStringList terms(const ReferralOverview& o) {
    return {QStringLiteral("دوستتان با کد شما ثبت‌نام می‌کند و ") +
                money(o.refereeRewardToman) + QStringLiteral(" تومان هدیه می‌گیرد."),
            QStringLiteral("وقتی اولین خریدش را — دست‌کم ") +
                money(o.minPurchaseToman) + QStringLiteral(" تومان — انجام داد، ") +
                money(o.referrerRewardToman) +
                QStringLiteral(" تومان به کیف پول شما اضافه می‌شود."),
            QStringLiteral("پاداش پس از دورهٔ بازگشت وجه نهایی می‌شود؛ اگر خرید مسترد شود، پاداش هم "
                           "برمی‌گردد.")};
}
// clang-format on

QVariantMap toView(const ReferralOverview& o, const QString& inviteUrl) {
    QVariantList invitees;
    for (const auto& i : o.invited)
        invitees.append(QVariantMap{
            {"phone", toPersianDigits(i.phoneMasked)},
            {"amount", i.rewardToman > 0 ? money(i.rewardToman) + QStringLiteral(" ت") : QString()},
            {"label", i.statusLabel},
            {"tone", i.tone()}});
    return {
        {"enabled", o.enabled},
        {"code", o.code},
        {"invitation", invitation(o.code, inviteUrl)},
        {"terms", terms(o)},
        {"earned", o.totalEarnedToman > 0 ? money(o.totalEarnedToman) + QStringLiteral(" تومان") : QString()},
        {"invitedCount", toPersianDigits(QString::number(o.invited.size()))},
        {"invitees", invitees}};
}

} // namespace referral

ReferralController::ReferralController(std::function<ApiClient&()> api,
                                       std::shared_ptr<SessionController> session, QString inviteUrl,
                                       std::shared_ptr<Clipboard> clipboard, ProviderScope::RetryRule retry)
    : _api(std::move(api))
    , _session(std::move(session))
    , _inviteUrl(std::move(inviteUrl))
    , _clipboard(std::move(clipboard))
    , _retry(std::move(retry)) {
    connect(_session.get(), &SessionController::stateChanged, this, [this](SessionStatus s) {
        if (s != SessionStatus::signedOut)
            return;
        ++_generation;
        _value.reset();
        _error.reset();
        _started = false;
        emit changed();
    });
}

kit::AsyncValue ReferralController::value() const {
    kit::AsyncValue v = kit::AsyncValue::loading();
    if (_value)
        v = v.toData(referral::toView(*_value, _inviteUrl));
    if (_error)
        v = v.toError(*_error);
    return v;
}

void ReferralController::load() {
    if (!_started)
        refreshDetached();
}

void ReferralController::copy(const QString& text) const {
    if (_clipboard)
        _clipboard->write(text);
}

void ReferralController::refreshDetached() {
    runDetached(refresh(), "referral read");
}

QCoro::Task<> ReferralController::refresh() {
    _started = true;
    QPointer<ReferralController> self(this);
    const quint64 generation = ++_generation;
    std::optional<ReferralOverview> next;
    std::optional<kit::AsyncError> error;
    // The tries after a wait are made only while this read is the current one.
    auto once = [self, generation]() -> QCoro::Task<std::optional<ReferralOverview>> {
        if (!self || generation != self->_generation)
            co_return std::nullopt;
        const QJsonObject answer = co_await self->_api().get(path);
        co_return ReferralOverview::fromJson(answer);
    };
    try {
        next = co_await loadWithRetry<std::optional<ReferralOverview>>(_retry, once);
    } catch (...) {
        error = kit::AsyncError::from(std::current_exception());
    }
    if (!self || generation != _generation)
        co_return;
    if (next)
        _value = next;
    _error = error;
    emit changed();
}

const Provider<ReferralController> referralProvider{
    "referralProvider", [](ProviderScope& scope) {
        return std::make_shared<ReferralController>(
            [&scope]() -> ApiClient& { return scope.read(apiClientProvider); }, scope.get(sessionProvider),
            AppEnv::inviteUrl(), scope.get(clipboardProvider), scope.retryRule());
    }};

ReferralController* ReferralController::create(QQmlEngine* engine, QJSEngine*) {
    return singletonFromScope(engine, referralProvider);
}

} // namespace quelbor
