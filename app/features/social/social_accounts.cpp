#include "app/features/social/social_accounts.h"

#include "app/core/app_bootstrap.h"
#include "app/core/detached.h"
#include "app/core/qml_scope.h"
#include "app/core/shared_preferences.h"
#include "app/features/social/link_policy.h"
#include "app/net/api_client.h"
#include "app/net/api_exception.h"

#include <QJsonDocument>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>

namespace quelbor {

std::optional<SocialAccount> SocialAccount::one(const QJsonValue& item) {
    if (!item.isObject())
        return std::nullopt;
    const QJsonObject o = item.toObject();
    auto text = [&o](const char* k) {
        return o.value(k).isString() ? o.value(k).toString().trimmed() : QString();
    };
    SocialAccount a{text("key"), text("url"), text("label"), text("handle")};
    if (a.key.isEmpty() || a.label.isEmpty() || !isWebAddress(a.url))
        return std::nullopt;
    return a;
}

std::vector<SocialAccount> SocialAccount::listFrom(const QJsonObject& answer) {
    std::vector<SocialAccount> out;
    for (const auto& item : answer.value("social").toArray())
        if (auto a = one(item))
            out.push_back(*a);
    return out;
}

bool SocialAccount::isWebAddress(const QString& text) {
    // Exactly what open() will open: a listed channel never fails on its form.
    const QUrl url(text, QUrl::StrictMode);
    return url.scheme() == QLatin1String("https") && links::mayOpen(url);
}

QJsonObject SocialAccount::toJson() const {
    return {{"key", key}, {"url", url}, {"label", label}, {"handle", handle}};
}

QString SocialAccount::icon() const {
    if (key == "telegram")
        return QStringLiteral("send");
    if (key == "instagram")
        return QStringLiteral("camera");
    if (key == "discord")
        return QStringLiteral("forum");
    if (key == "x" || key == "twitter")
        return QStringLiteral("at");
    if (key == "youtube")
        return QStringLiteral("play");
    return QStringLiteral("globe");
}

SocialLinksController::SocialLinksController(std::function<ApiClient&()> api,
                                             std::shared_ptr<SharedPreferences> prefs,
                                             std::shared_ptr<UrlOpener> opener)
    : _api(std::move(api))
    , _prefs(std::move(prefs))
    , _opener(std::move(opener)) {}

QVariantList SocialLinksController::accountsView() const {
    QVariantList out;
    for (const auto& a : _accounts)
        out.append(QVariantMap{{"key", a.key}, {"label", a.label}, {"handle", a.handle}, {"icon", a.icon()}});
    return out;
}

std::vector<SocialAccount> SocialLinksController::readCache(const SharedPreferences& prefs) {
    const auto text = prefs.getString(cacheKey);
    if (!text)
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
    if (!doc.isArray())
        return {};
    return SocialAccount::listFrom(QJsonObject{{"social", doc.array()}});
}

void SocialLinksController::writeCache(SharedPreferences& prefs, const std::vector<SocialAccount>& list) {
    QJsonArray array;
    for (const auto& a : list)
        array.append(a.toJson());
    prefs.setString(cacheKey, QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
}

void SocialLinksController::load() {
    if (_started)
        return;
    _started = true;
    runDetached(refresh(), "social read");
}

QCoro::Task<> SocialLinksController::refresh() {
    _started = true;
    QPointer<SocialLinksController> self(this);
    std::vector<SocialAccount> list = readCache(*_prefs);
    try {
        const QString path = QStringLiteral("/api/public/app/status");
        const QJsonObject answer = co_await _api().get(path);
        list = SocialAccount::listFrom(answer);
        if (self)
            writeCache(*_prefs, list);
    } catch (const ApiException&) {
        // The stored list stands in.
    }
    if (!self || list == _accounts)
        co_return;
    _accounts = std::move(list);
    emit changed();
}

QString SocialLinksController::open(int index) {
    if (index < 0 || index >= int(_accounts.size()))
        return {};
    const SocialAccount& a = _accounts[size_t(index)];
    const QUrl url(a.url, QUrl::StrictMode);
    if (links::openChecked(*_opener, url, "social:"))
        return {};
    return a.label + QStringLiteral(" باز نشد. روی این دستگاه برنامه یا مرورگری برای آن نیست.");
}

const Provider<SocialLinksController> socialAccountsProvider{
    "socialAccountsProvider", [](ProviderScope& scope) {
        return std::make_shared<SocialLinksController>(
            [&scope]() -> ApiClient& { return scope.read(apiClientProvider); },
            scope.get(sharedPreferencesProvider), scope.get(urlOpenerProvider));
    }};

SocialLinksController* SocialLinksController::create(QQmlEngine* engine, QJSEngine*) {
    return singletonFromScope(engine, socialAccountsProvider);
}

} // namespace quelbor
