#pragma once
// The invitation to follow the service's channels: shown now and then, at
// most three times, counted in connections. Everything lives in the
// preferences, so the schedule carries over restarts.

#include "app/core/provider.h"
#include "app/features/dns/engine_state.h"

#include <QObject>
#include <QVariantMap>

#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

class QJSEngine;
class QQmlEngine;

namespace quelbor {

class SharedPreferences;

enum class InvitePitch { outages, releases, services };

struct InvitePitchText {
    QString icon;
    QString title;
    QString body;
    bool operator==(const InvitePitchText&) const = default;
};

InvitePitchText pitchText(InvitePitch pitch);

class CommunityInvite : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(CommunityInvite)
    QML_SINGLETON
    Q_PROPERTY(bool due READ due NOTIFY changed)
    // icon, title, body of the pitch; empty when none is due.
    Q_PROPERTY(QVariantMap pitch READ pitchView NOTIFY changed)
    Q_PROPERTY(QString laterText READ later CONSTANT)
public:
    static CommunityInvite* create(QQmlEngine* engine, QJSEngine*);
    static inline const QString connectsKey = QStringLiteral("successful_connects");
    static inline const QString joinedKey = QStringLiteral("social_invite_joined");
    static inline const QString dismissalsKey = QStringLiteral("social_invite_dismissals");
    static inline const QString nextAtKey = QStringLiteral("social_invite_next_at");
    static QString later() { return QStringLiteral("فعلاً نه"); }

    explicit CommunityInvite(std::shared_ptr<SharedPreferences> prefs);

    const std::optional<InvitePitch>& state() const { return _state; }
    bool due() const { return _state.has_value(); }
    QVariantMap pitchView() const;

    // The pitch due at `connects` counted connections under the stored schedule.
    std::optional<InvitePitch> decide(qint64 connects) const;
    // Each arrival in the connected phase counts once, up to the threshold.
    void engineChanged(const EngineState& state);
    void seedPhase(ConnectionPhase phase) { _phase = phase; }
    Q_INVOKABLE void dismiss();
    Q_INVOKABLE void joined();

signals:
    void changed();

private:
    void recordConnection();
    void publish(std::optional<InvitePitch> next);
    qint64 stored(const QString& key, qint64 absent) const;
    bool over() const;

    std::shared_ptr<SharedPreferences> _prefs;
    std::optional<InvitePitch> _state;
    std::optional<ConnectionPhase> _phase;
};

extern const Provider<CommunityInvite> communityInviteProvider;

} // namespace quelbor
