#pragma once
// The compact layout's route screen: the master switch, the month's volume
// with the purchase of an extra pack, the supported games, the live numbers
// of this connection, the kill switch, the small packets and the way to the
// application picker. KestrivonScreenModel is made by the screen (QML) and
// lives as long as it.

#include "app/core/provider.h"
#include "app/features/dns/engine_state.h"
#include "app/features/kestrivon/helper/windows_kestrivon.h"
#include "app/features/kestrivon/kestrivon.h"
#include "app/features/kestrivon/route_control.h"
#include "app/features/kestrivon/screens/route_page.h"
#include "app/ui_kit/async_value.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quelbor {

namespace kestrivon_screen {
// Western digits grouped by three with U+066C, then " تومان".
QString toman(std::int64_t n);
QString masterSubtitle(const KestrivonSettings& settings, const EngineState& state);
// "اپ‌ها" card's line: every application, or how many are chosen.
QString appsSubtitle(const QStringList& apps);
QString buyTitle(const ExtraPack& pack);
QString buyText(const ExtraPack& pack);
QString bought(const ExtraPack& pack);
} // namespace kestrivon_screen

// The month card of a status.
struct KestrivonMonthView {
    bool eligible = false;
    bool warn = false;
    QString volume; // "used از quota", Persian digits
    double fraction = 0;
    QString barTone; // "danger", "warning" or "brand"
    QString left;    // the volume left, or the used-up text when `usedUp`
    bool usedUp = false;
    QString devices;               // "" when the account has none and no limit
    std::optional<ExtraPack> pack; // the first pack on sale
    QString packLabel;
    bool operator==(const KestrivonMonthView&) const = default;

    static KestrivonMonthView of(const KestrivonStatus& status);
    QVariantMap toVariant() const;
};

// The live numbers of this connection; none without an application row.
struct KestrivonLiveView {
    struct Row {
        QString name;
        QString bytes;
        bool operator==(const Row&) const = default;
    };
    QString rates;
    QList<Row> rows;
    bool operator==(const KestrivonLiveView&) const = default;

    static std::optional<KestrivonLiveView> of(const std::optional<KestrivonUsage>& usage);
    QVariantMap toVariant() const;
};

class KestrivonScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool routeEnabled READ routeEnabled NOTIFY changed)
    Q_PROPERTY(bool killSwitch READ killSwitch NOTIFY changed)
    Q_PROPERTY(bool smallPackets READ smallPackets NOTIFY changed)
    Q_PROPERTY(QString masterSubtitle READ masterSubtitle NOTIFY changed)
    Q_PROPERTY(bool switching READ switching NOTIFY changed)
    Q_PROPERTY(quelbor::kit::AsyncValue status READ status NOTIFY changed)
    Q_PROPERTY(QStringList supported READ supported NOTIFY changed)
    Q_PROPERTY(QVariantMap live READ live NOTIFY changed)
    Q_PROPERTY(bool showApps READ showApps NOTIFY changed)
    Q_PROPERTY(QString appsSubtitle READ appsSubtitle NOTIFY changed)
    Q_PROPERTY(bool buying READ buying NOTIFY changed)
    // The usage is polled only while the screen is shown.
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY changed)
public:
    struct Deps : RouteViewParts {
        std::shared_ptr<KestrivonPlatform> platform;
        std::function<QCoro::Task<QStringList>()> supported;
        // The purchase from the wallet, with its request id.
        std::function<QCoro::Task<>(ExtraPack, QString requestId)> buy;
        // The wallet and its movements may have changed.
        std::function<void()> walletChanged;
        std::function<void(QString path, bool push)> navigate;
        // Whether this build's router has a path (none: every path is there).
        std::function<bool(const QString&)> hasPage;
        std::chrono::milliseconds usageInterval = std::chrono::seconds(2);
    };

    explicit KestrivonScreenModel(QObject* parent = nullptr);
    ~KestrivonScreenModel() override;
    void attach(Deps deps);

    bool routeEnabled() const;
    bool killSwitch() const;
    bool smallPackets() const;
    QString masterSubtitle() const;
    bool switching() const;
    kit::AsyncValue status() const;
    QStringList supported() const { return _supported; }
    QVariantMap live() const;
    bool showApps() const { return _canTellApps; }
    QString appsSubtitle() const;
    bool buying() const { return _buying; }
    const std::optional<KestrivonUsage>& usage() const { return _usage; }
    bool shown() const { return _shown; }
    void setShown(bool shown);

    // From the screen once it is shown: reads the providers of its scope.
    Q_INVOKABLE void start();
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void setRouteEnabled(bool on);
    Q_INVOKABLE void setKillSwitch(bool on);
    Q_INVOKABLE void setSmallPackets(bool on);
    // The purchase question of the first pack: {title, text}, empty when none is on sale.
    Q_INVOKABLE QVariantMap buyQuestion() const;
    // After the user said yes.
    Q_INVOKABLE void buy();
    Q_INVOKABLE void openApps();
    Q_INVOKABLE void seePlans();

    QCoro::Task<> readUsage();
    QCoro::Task<> buyFirstPack();

signals:
    void changed();
    void snack(const QString& tone, const QString& text); // "success", "neutral" or "failure"

private:
    std::optional<ExtraPack> _firstPack() const;

    Deps _deps;
    ProviderSubscription _statusWatch;
    QTimer _usageTimer;
    std::optional<KestrivonUsage> _usage;
    QStringList _supported;
    bool _canTellApps = false;
    bool _buying = false;
    route_page::PurchaseTicket _ticket;
    bool _shown = true;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace quelbor
