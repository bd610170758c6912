#include "app/features/social/community_invite.h"

#include "app/core/app_bootstrap.h"
#include "app/core/qml_scope.h"
#include "app/core/shared_preferences.h"
#include "app/features/dns/dns_engine.h"

#include <array>

namespace quelbor {

namespace {
constexpr qint64 firstShowing = 3;
constexpr qint64 maxDismissals = 3;
// After the first, second and third dismissal: how many connections later it shows again.
constexpr std::array<qint64, 3> laterBy{12, 30, 60};
constexpr std::array<InvitePitch, 3> order{InvitePitch::outages, InvitePitch::releases,
                                           InvitePitch::services};
} // namespace

// clang-format off
InvitePitchText pitchText(InvitePitch pitch) {
    switch (pitch) {
    case InvitePitch::outages:
        return {QStringLiteral("megaphone"), QStringLiteral("از قطعی‌ها زودتر باخبر شوید"),
                QStringLiteral("وقتی سرویسی از کار می‌افتد یا دوباره باز می‌شود، اول همان‌جا اعلام می‌کنیم — "
                               "پیش از آنکه خودتان به مشکل بربخورید.")};
    case InvitePitch::releases:
        return {QStringLiteral("download"), QStringLiteral("نسخه‌های تازه را زودتر بگیرید"),
                QStringLiteral("هر نسخه با فهرست تغییرها آنجا منتشر می‌شود، و اگر چیزی در نسخهٔ فعلی خراب باشد "
                               "همان‌جا می‌گوییم چه کارش کنید.")};
    case InvitePitch::services:
        return {QStringLiteral("globe"), QStringLiteral("سرویس‌های تازه‌ای که باز می‌شوند"),
                QStringLiteral("فهرست چیزهایی که کلبور باز می‌کند مرتب بلندتر می‌شود. اضافه‌شدن هرکدام آنجا "
                               "اعلام می‌شود.")};
    }
    return {};
}
// clang-format on

CommunityInvite::CommunityInvite(std::shared_ptr<SharedPreferences> prefs)
    : _prefs(std::move(prefs)) {
    _state = decide(stored(connectsKey, 0));
}

qint64 CommunityInvite::stored(const QString& key, qint64 absent) const {
    return _prefs->getInt(key).value_or(absent);
}

bool CommunityInvite::over() const {
    return _prefs->getBool(joinedKey).value_or(false) || stored(dismissalsKey, 0) >= maxDismissals;
}

std::optional<InvitePitch> CommunityInvite::decide(qint64 connects) const {
    if (over())
        return std::nullopt;
    const qint64 d = stored(dismissalsKey, 0);
    if (connects < stored(nextAtKey, firstShowing))
        return std::nullopt;
    return order[size_t(std::max<qint64>(d, 0) % 3)];
}

QVariantMap CommunityInvite::pitchView() const {
    if (!_state)
        return {};
    const InvitePitchText t = pitchText(*_state);
    return {{"icon", t.icon}, {"title", t.title}, {"body", t.body}};
}

void CommunityInvite::publish(std::optional<InvitePitch> next) {
    if (next == _state)
        return;
    _state = next;
    emit changed();
}

void CommunityInvite::engineChanged(const EngineState& state) {
    const bool arrived = state.phase == ConnectionPhase::connected && _phase != ConnectionPhase::connected;
    _phase = state.phase;
    if (arrived)
        recordConnection();
}

void CommunityInvite::recordConnection() {
    if (over())
        return;
    const qint64 c = stored(connectsKey, 0) + 1;
    // The count waits at the threshold until a dismissal moves it.
    if (c > stored(nextAtKey, firstShowing))
        return;
    _prefs->setInt(connectsKey, c);
    publish(decide(c));
}

void CommunityInvite::dismiss() {
    publish(std::nullopt);
    const qint64 d = stored(dismissalsKey, 0);
    _prefs->setInt(dismissalsKey, d + 1);
    if (d + 1 <= maxDismissals)
        _prefs->setInt(nextAtKey, stored(connectsKey, 0) + laterBy[size_t(std::clamp<qint64>(d, 0, 2))]);
}

void CommunityInvite::joined() {
    publish(std::nullopt);
    _prefs->setBool(joinedKey, true);
}

const Provider<CommunityInvite> communityInviteProvider{
    "communityInviteProvider", [](ProviderScope& scope) {
        auto invite = std::make_shared<CommunityInvite>(scope.get(sharedPreferencesProvider));
        auto engine = scope.get(dnsEngineProvider);
        invite->seedPhase(engine->state().phase); // the state at build is no new arrival
        QObject::connect(engine.get(), &DnsEngine::stateChanged, invite.get(),
                         [p = invite.get()](const EngineState& s) { p->engineChanged(s); });
        return invite;
    }};

CommunityInvite* CommunityInvite::create(QQmlEngine* engine, QJSEngine*) {
    return singletonFromScope(engine, communityInviteProvider);
}

} // namespace quelbor
