#pragma once
// The compact home screen's state for QML: the connection's title and detail,
// the latency pill, the session figures, the header's bell and account disc,
// the shortcuts and the network strip. Every text and decision of the screen
// is made here; the QML side only lays them out.

#include "app/core/provider.h"
#include "app/features/dns/engine_state.h"
#include "app/features/identity/ip_registrar.h"

#include <QObject>
#include <QString>
#include <QVariantList>

#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <memory>
#include <optional>

class QJSEngine;
class QQmlEngine;

namespace quelbor {

class AccountController;
class DnsEngine;
class Router;
class UnreadCount;

namespace home {

struct StatusText {
    QString title;
    QString detail;
    bool operator==(const StatusText&) const = default;
};
// The title and detail of the status panel for a phase.
StatusText statusFor(ConnectionPhase phase, const std::optional<QString>& dohHost);
// "accent", "danger" or "default": the status title's colour.
QString statusTone(ConnectionPhase phase);
// The same for a whole state: connected with a resolver that answers nothing
// is not protected.
StatusText statusOf(const EngineState& state);
QString statusToneOf(const EngineState& state);

// The latency pill's colour by whole milliseconds: "accent" up to 100,
// "warning" up to 250, "danger" above.
QString pingTone(qint64 milliseconds);
// "۴۲ ms"
QString pingText(qint64 milliseconds);
// Whether the pill fades for a new value: only when it enters another 10 ms
// step (41 to 49 does not; 49 to 50 does), so jitter within a step stays still.
bool pingStepCrossed(qint64 from, qint64 to);

// The session clock: m:s below an hour, else h:m:s (hours unpadded), in Persian digits.
QString clock(std::chrono::milliseconds elapsed);

// The bell's spoken label for an unread count.
QString bellLabel(int unread);

// The network strip.
struct StripLook {
    QString text;
    QString icon;
    QString tone; // "primary", "success" or "info"
    bool spinning = false;
    bool operator==(const StripLook&) const = default;
};
StripLook stripLook(RegistrarPhase phase);
QString stripSubtitle(const IpRegistrarState& state);
bool stripCanRetry(const IpRegistrarState& state);
bool stripShown(ConnectionPhase engine, const IpRegistrarState& state);

} // namespace home

// HomeController's fixed texts; QML reads each as a property of `texts`.
struct HomeTexts {
    Q_GADGET
    QML_VALUE_TYPE(homeTexts)
    Q_PROPERTY(QString brand MEMBER brand CONSTANT)
    Q_PROPERTY(QString tagline MEMBER tagline CONSTANT)
    Q_PROPERTY(QString account MEMBER account CONSTANT)
    Q_PROPERTY(QString retry MEMBER retry CONSTANT)
    Q_PROPERTY(QString uptime MEMBER uptime CONSTANT)
    Q_PROPERTY(QString answered MEMBER answered CONSTANT)
public:
    QString brand;
    QString tagline;
    QString account;
    QString retry;
    QString uptime;
    QString answered;
};

class HomeController : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Home)
    QML_SINGLETON
    // The connection.
    Q_PROPERTY(QString phase READ phase NOTIFY changed)
    Q_PROPERTY(bool connected READ connected NOTIFY changed)
    Q_PROPERTY(QString statusTitle READ statusTitle NOTIFY changed)
    Q_PROPERTY(QString statusDetail READ statusDetail NOTIFY changed)
    Q_PROPERTY(QString statusTone READ statusTone NOTIFY changed)
    Q_PROPERTY(bool hasLatency READ hasLatency NOTIFY changed)
    Q_PROPERTY(int latencyMs READ latencyMs NOTIFY changed)
    Q_PROPERTY(QString advice READ advice NOTIFY changed)
    Q_PROPERTY(QString notice READ notice NOTIFY changed)
    Q_PROPERTY(qint64 answered READ answered NOTIFY changed)
    // The header.
    Q_PROPERTY(int unread READ unread NOTIFY changed)
    Q_PROPERTY(QString bellLabel READ bellLabel NOTIFY changed)
    Q_PROPERTY(QString accountInitial READ accountInitial NOTIFY changed)
    Q_PROPERTY(QVariantList shortcuts READ shortcuts CONSTANT)
    // The fixed texts, each a property, and the resting panel's three points (icon, title, text).
    Q_PROPERTY(quelbor::HomeTexts texts READ texts CONSTANT)
    Q_PROPERTY(QVariantList restingPoints READ restingPoints CONSTANT)
    // The network strip.
    Q_PROPERTY(bool stripShown READ stripShown NOTIFY changed)
    Q_PROPERTY(QString stripText READ stripText NOTIFY changed)
    Q_PROPERTY(QString stripIcon READ stripIcon NOTIFY changed)
    Q_PROPERTY(QString stripTone READ stripTone NOTIFY changed)
    Q_PROPERTY(bool stripSpinning READ stripSpinning NOTIFY changed)
    Q_PROPERTY(QString stripSubtitle READ stripSubtitle NOTIFY changed)
    Q_PROPERTY(bool canRetry READ canRetry NOTIFY changed)

public:
    static HomeController* create(QQmlEngine* engine, QJSEngine*);
    struct Deps {
        std::shared_ptr<DnsEngine> engine;
        std::shared_ptr<UnreadCount> unread;
        std::shared_ptr<AccountController> account;
        std::shared_ptr<IpRegistrar> registrar;
        std::shared_ptr<Router> router;
    };
    explicit HomeController(Deps deps, QObject* parent = nullptr);

    QString phase() const;
    bool connected() const { return _engine().phase == ConnectionPhase::connected; }
    QString statusTitle() const { return home::statusOf(_engine()).title; }
    QString statusDetail() const { return home::statusOf(_engine()).detail; }
    QString statusTone() const { return home::statusToneOf(_engine()); }
    bool hasLatency() const { return connected() && _engine().latency.has_value(); }
    int latencyMs() const;
    QString advice() const;
    QString notice() const { return _engine().notice.value_or(QString()); }
    qint64 answered() const { return _engine().queriesAnswered; }

    int unread() const;
    QString bellLabel() const { return home::bellLabel(unread()); }
    QString accountInitial() const;
    QVariantList shortcuts() const;

    bool stripShown() const { return home::stripShown(_engine().phase, _registrar()); }
    QString stripText() const { return home::stripLook(_registrar().phase).text; }
    QString stripIcon() const { return home::stripLook(_registrar().phase).icon; }
    QString stripTone() const { return home::stripLook(_registrar().phase).tone; }
    bool stripSpinning() const { return home::stripLook(_registrar().phase).spinning; }
    QString stripSubtitle() const { return home::stripSubtitle(_registrar()); }
    bool canRetry() const { return home::stripCanRetry(_registrar()); }

    // The session clock now; "۰:۰۰" without a connection time.
    Q_INVOKABLE QString uptimeText() const;
    Q_INVOKABLE QString pingText(int milliseconds) const { return home::pingText(milliseconds); }
    Q_INVOKABLE QString pingTone(int milliseconds) const { return home::pingTone(milliseconds); }
    Q_INVOKABLE static bool pingStepCrossed(int from, int to) { return home::pingStepCrossed(from, to); }
    static const HomeTexts& texts();
    static QVariantList restingPoints();

    // Every engine state arrives here (the render tool feeds states of its own).
    void onEngineState(const EngineState& state);

    Q_INVOKABLE void toggle();
    Q_INVOKABLE void retryRegistration();
    // Pushes a sub-page: the header's and the shortcuts' targets.
    Q_INVOKABLE void open(const QString& path);

signals:
    void changed();

private:
    const EngineState& _engine() const;
    const IpRegistrarState& _registrar() const;

    Deps _deps;
    EngineState _state;
};

extern const Provider<HomeController> homeProvider;

} // namespace quelbor
