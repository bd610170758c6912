#pragma once
// The service's public social channels: read from the public status answer,
// kept in the preferences for when the service cannot be reached, opened
// through the checked link opener.

#include "app/core/provider.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QVariantList>

#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QJSEngine;
class QQmlEngine;

namespace quelbor {

class ApiClient;
class SharedPreferences;
class UrlOpener;

struct SocialAccount {
    QString key;
    QString url;
    QString label;
    QString handle;

    // The entries of answer["social"] that are objects with a key, a label and
    // an address the links open (https with a host, no user); the others are skipped.
    static std::vector<SocialAccount> listFrom(const QJsonObject& answer);
    static std::optional<SocialAccount> one(const QJsonValue& item);
    static bool isWebAddress(const QString& text);
    QJsonObject toJson() const;
    // The glyph's name by key.
    QString icon() const;
    QString toString() const { return "SocialAccount(" + key + ", " + url + ")"; }
    bool operator==(const SocialAccount&) const = default;
};

class SocialLinksController : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(SocialAccounts)
    QML_SINGLETON
    // Maps of key, label, handle, icon.
    Q_PROPERTY(QVariantList accounts READ accountsView NOTIFY changed)
    Q_PROPERTY(QString rowTitle READ rowTitle CONSTANT)
public:
    static SocialLinksController* create(QQmlEngine* engine, QJSEngine*);
    static inline const QString cacheKey = QStringLiteral("social_accounts_cache");
    static QString rowTitle() { return QStringLiteral("کلبور در شبکه‌های اجتماعی"); }

    SocialLinksController(std::function<ApiClient&()> api, std::shared_ptr<SharedPreferences> prefs,
                          std::shared_ptr<UrlOpener> opener);

    const std::vector<SocialAccount>& accounts() const { return _accounts; }
    QVariantList accountsView() const;

    // Fresh from the service (stored as the new cache), else the cache.
    QCoro::Task<> refresh();
    Q_INVOKABLE void load();
    // The failure text for the snack, or "" when it opened.
    Q_INVOKABLE QString open(int index);

    static std::vector<SocialAccount> readCache(const SharedPreferences& prefs);
    static void writeCache(SharedPreferences& prefs, const std::vector<SocialAccount>& list);

signals:
    void changed();

private:
    std::function<ApiClient&()> _api;
    std::shared_ptr<SharedPreferences> _prefs;
    std::shared_ptr<UrlOpener> _opener;
    std::vector<SocialAccount> _accounts;
    bool _started = false;
};

extern const Provider<SocialLinksController> socialAccountsProvider;

} // namespace quelbor
