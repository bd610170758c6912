#pragma once
// The referral programme: the user's code, the terms with the reward amounts
// (tomans, shown as they are), earnings and invitees. Read when the page first
// shows it, again on refresh, each read under the scope's retry rule; dropped
// at sign-out.

#include "app/core/provider.h"
#include "app/ui_kit/async_value.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QVariantMap>

#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QJSEngine;
class QQmlEngine;

namespace quelbor {

class ApiClient;
class Clipboard;
class SessionController;

struct Invitee {
    QString phoneMasked;
    QString status;
    QString statusLabel;
    qint64 rewardToman = 0;

    static Invitee fromJson(const QJsonObject& json);
    // The chip's colour slot: "success", "danger", "info" or "muted".
    QString tone() const;
    bool operator==(const Invitee&) const = default;
};

struct ReferralOverview {
    bool enabled = false;
    QString code;
    qint64 referrerRewardToman = 0;
    qint64 refereeRewardToman = 0;
    qint64 minPurchaseToman = 0;
    qint64 totalEarnedToman = 0;
    std::vector<Invitee> invited;

    static ReferralOverview fromJson(const QJsonObject& json);
    bool operator==(const ReferralOverview&) const = default;
};

namespace referral {
// Grouped by thousands, Persian digits.
QString money(qint64 tomans);
QString invitation(const QString& code, const QString& inviteUrl);
// The three lines of the terms, in order.
QStringList terms(const ReferralOverview& o);
QVariantMap toView(const ReferralOverview& o, const QString& inviteUrl);
} // namespace referral

class ReferralController : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Referral)
    QML_SINGLETON
    Q_PROPERTY(quelbor::kit::AsyncValue value READ value NOTIFY changed)
public:
    static ReferralController* create(QQmlEngine* engine, QJSEngine*);
    static inline const QString path = QStringLiteral("/api/referral/me");

    // `retry`: the scope's rule, under which every read runs.
    ReferralController(std::function<ApiClient&()> api, std::shared_ptr<SessionController> session,
                       QString inviteUrl, std::shared_ptr<Clipboard> clipboard = nullptr,
                       ProviderScope::RetryRule retry = {});

    const std::optional<ReferralOverview>& overview() const { return _value; }
    kit::AsyncValue value() const;

    Q_INVOKABLE void load();
    QCoro::Task<> refresh();
    Q_INVOKABLE void refreshDetached();
    // Puts the text on the system clipboard (written only).
    Q_INVOKABLE void copy(const QString& text) const;

signals:
    void changed();

private:
    std::function<ApiClient&()> _api;
    std::shared_ptr<SessionController> _session;
    QString _inviteUrl;
    std::shared_ptr<Clipboard> _clipboard;
    ProviderScope::RetryRule _retry;
    std::optional<ReferralOverview> _value;
    std::optional<kit::AsyncError> _error;
    bool _started = false;
    quint64 _generation = 0;
};

extern const Provider<ReferralController> referralProvider;

} // namespace quelbor
