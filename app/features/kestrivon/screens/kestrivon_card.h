#pragma once
// The route feature's card on the compact home screen: a bar with the route's
// state that leads to the route screen; on a wide window a pair of cards, the
// DNS connection and the route with its switch. KestrivonCardModel is made by
// the card (QML) and lives as long as it.

#include "app/core/provider.h"
#include "app/features/dns/engine_state.h"
#include "app/features/kestrivon/kestrivon.h"
#include "app/features/kestrivon/route_control.h"

#include <QObject>
#include <QString>

#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

namespace quelbor {

// A line of state with its dot's palette slot: "success", "warning", "info" or "textMuted".
struct KestrivonStateLine {
    QString text;
    QString tone;
    bool operator==(const KestrivonStateLine&) const = default;
};

namespace kestrivon_card {
constexpr double wideWidth = 760;
KestrivonStateLine bar(const KestrivonSettings& settings, const EngineState& state);
KestrivonStateLine dns(const EngineState& state);
KestrivonStateLine route(const KestrivonSettings& settings, const EngineState& state);
QString routeFoot(const std::optional<KestrivonStatus>& status);
// Not eligible: a chevron to the route screen instead of the switch.
bool routeHasSwitch(const std::optional<KestrivonStatus>& status);
} // namespace kestrivon_card

class KestrivonCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString stateText READ stateText NOTIFY changed)
    Q_PROPERTY(QString stateTone READ stateTone NOTIFY changed)
    Q_PROPERTY(QString dnsText READ dnsText NOTIFY changed)
    Q_PROPERTY(QString dnsTone READ dnsTone NOTIFY changed)
    Q_PROPERTY(QString routeText READ routeText NOTIFY changed)
    Q_PROPERTY(QString routeTone READ routeTone NOTIFY changed)
    Q_PROPERTY(QString routeFoot READ routeFoot NOTIFY changed)
    Q_PROPERTY(bool routeHasSwitch READ routeHasSwitch NOTIFY changed)
    Q_PROPERTY(bool routeEnabled READ routeEnabled NOTIFY changed)
    Q_PROPERTY(bool switching READ switching NOTIFY changed)
public:
    struct Deps : RouteViewParts {
        std::function<void(QString path)> push;
    };

    explicit KestrivonCardModel(QObject* parent = nullptr);
    void attach(Deps deps);

    QString stateText() const { return _bar().text; }
    QString stateTone() const { return _bar().tone; }
    QString dnsText() const { return _dns().text; }
    QString dnsTone() const { return _dns().tone; }
    QString routeText() const { return _route().text; }
    QString routeTone() const { return _route().tone; }
    QString routeFoot() const;
    bool routeHasSwitch() const;
    bool routeEnabled() const;
    bool switching() const;

    Q_INVOKABLE void start();
    Q_INVOKABLE bool isWide(double windowWidth) const { return windowWidth >= kestrivon_card::wideWidth; }
    Q_INVOKABLE void setRouteEnabled(bool on);
    Q_INVOKABLE void openRoute();

signals:
    void changed();

private:
    KestrivonStateLine _bar() const;
    KestrivonStateLine _dns() const;
    KestrivonStateLine _route() const;
    std::optional<KestrivonStatus> _status() const;

    Deps _deps;
    ProviderSubscription _statusWatch;
};

} // namespace quelbor
