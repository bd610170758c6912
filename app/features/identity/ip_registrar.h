#pragma once
// Registers the public address of the network this computer is on: while the
// connection is up it asks the service for a challenge name, looks it up
// through the system's resolver (our own forwarder while connected, so the
// query travels the device's DNS path), polls for the verdict and confirms a
// match. It also holds the account's latest identity status for the addresses,
// consoles and home views.
//
// Attempts run 4 s after the engine connects or the network changes while
// connected, then every 300 s; each address is probed once per run unless the
// user asks. Every attempt ends (and clears its busy flag) on every way out;
// each service call has a deadline.

#include "app/core/provider.h"
#include "app/features/dns/engine_state.h"
#include "app/features/identity/identity_status.h"
#include "app/ui_kit/keyed_list_model.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <QVariant>

#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QJSEngine;
class QQmlEngine;

namespace quelbor {

enum class RegistrarPhase { idle, proving, registered, refused };

struct IpRegistrarState {
    RegistrarPhase phase = RegistrarPhase::idle;
    std::optional<IdentityStatus> status;
    std::optional<QString> message;
    // Why the status could not be read, while there is none to show.
    std::optional<QString> loadError;

    struct Patch {
        std::optional<RegistrarPhase> phase = std::nullopt;
        std::optional<IdentityStatus> status = std::nullopt;
        std::optional<QString> message = std::nullopt;
        bool clearStatus = false;
        bool clearMessage = false;
        std::optional<QString> loadError = std::nullopt;
        bool clearLoadError = false;
    };
    IpRegistrarState copyWith(const Patch& p) const;
    bool operator==(const IpRegistrarState&) const = default;
};

// The texts the registrar gives the addresses screen and its snacks: why a
// registration did not happen, the current network's headline, why a listed
// address is inactive, and the warning before one is removed (the address
// follows it).
struct IpRegistrarTexts {
    Q_GADGET
    Q_PROPERTY(QString capReached MEMBER capReached CONSTANT)
    Q_PROPERTY(QString notRegistered MEMBER notRegistered CONSTANT)
    Q_PROPERTY(QString probeTimedOut MEMBER probeTimedOut CONSTANT)
    Q_PROPERTY(QString networkRegistered MEMBER networkRegistered CONSTANT)
    Q_PROPERTY(QString networkBlocked MEMBER networkBlocked CONSTANT)
    Q_PROPERTY(QString networkUnregistered MEMBER networkUnregistered CONSTANT)
    Q_PROPERTY(QString networksFull MEMBER networksFull CONSTANT)
    Q_PROPERTY(QString unverified MEMBER unverified CONSTANT)
    Q_PROPERTY(QString replaced MEMBER replaced CONSTANT)
    Q_PROPERTY(QString outsideCap MEMBER outsideCap CONSTANT)
    Q_PROPERTY(QString inactive MEMBER inactive CONSTANT)
    Q_PROPERTY(QString removeWarning MEMBER removeWarning CONSTANT)
public:
    QString capReached;
    QString notRegistered;
    QString probeTimedOut;
    QString networkRegistered;
    QString networkBlocked;
    QString networkUnregistered;
    QString networksFull;
    QString unverified;
    QString replaced;
    QString outsideCap;
    QString inactive;
    QString removeWarning;
    bool operator==(const IpRegistrarTexts&) const = default;
};
const IpRegistrarTexts& ipRegistrarTexts();

struct IpRegistrarOptions {
    std::chrono::milliseconds attemptDelay = std::chrono::seconds(4);
    std::chrono::milliseconds repeatInterval = std::chrono::seconds(300);
    std::chrono::milliseconds probeWindow = std::chrono::seconds(12);
    std::chrono::milliseconds pollInterval = std::chrono::milliseconds(900);
    // Each service call of an attempt; a hanging call must not stop registration for the run.
    std::chrono::milliseconds callDeadline = std::chrono::seconds(20);
};

class IpRegistrar : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Registrar)
    QML_SINGLETON
    Q_PROPERTY(QString phase READ phaseName NOTIFY stateChanged)
    Q_PROPERTY(bool hasStatus READ hasStatus NOTIFY stateChanged)
    Q_PROPERTY(QString message READ messageText NOTIFY stateChanged)
    // The error view's text while no status could be read ("" otherwise).
    Q_PROPERTY(QString loadError READ loadErrorText NOTIFY stateChanged)
    // The addresses screen's current-network card and list, ready to show.
    Q_PROPERTY(QVariantMap current READ currentView NOTIFY stateChanged)
    Q_PROPERTY(QVariantList addresses READ addressesView NOTIFY stateChanged)
    // The same rows keyed by id: a row (and its open question) lives across refreshes.
    Q_PROPERTY(QAbstractItemModel* addressModel READ addressModel CONSTANT)
    Q_PROPERTY(QString countText READ countText NOTIFY stateChanged)
    Q_PROPERTY(bool capReached READ capReachedFlag NOTIFY stateChanged)
    Q_PROPERTY(bool homeRegistered READ homeRegistered NOTIFY stateChanged)
    Q_PROPERTY(bool behindCgnat READ behindCgnat NOTIFY stateChanged)
public:
    static IpRegistrar* create(QQmlEngine* engine, QJSEngine*);
    IpRegistrar(std::shared_ptr<IdentityRepository> repository, std::function<bool()> autoRegister,
                std::function<ConnectionPhase()> enginePhase, IpRegistrarOptions options = {},
                QObject* parent = nullptr);

    const IpRegistrarState& state() const { return _state; }

    QCoro::Task<> registerNow();
    QCoro::Task<> refreshStatus();
    // The engine's changes (the provider connects them; tests call them).
    void onEngineChanged(std::optional<ConnectionPhase> previous, ConnectionPhase next);
    void onNetworkChanged();
    // Drops the account's status and what was learned for it (sign-out).
    void forget();
    bool busy() const { return _busy; }

    QString phaseName() const;
    bool hasStatus() const { return _state.status.has_value(); }
    QString messageText() const { return _state.message.value_or(QString()); }
    QString loadErrorText() const { return _state.status ? QString() : _state.loadError.value_or(QString()); }
    QVariantMap currentView() const;
    QVariantList addressesView() const;
    QAbstractItemModel* addressModel() { return &_addressModel; }
    QString countText() const;
    bool capReachedFlag() const;
    bool homeRegistered() const { return _state.status && _state.status->homeRegistered(); }
    bool behindCgnat() const;

    // Views: the register button (problem snack on `context` when refused), the
    // refresh, and removing an address (then a refresh; failures as snacks).
    Q_INVOKABLE void registerFromView(QObject* context);
    Q_INVOKABLE void refreshNow();
    // A view that shows the status opens: read it when there is none yet.
    Q_INVOKABLE void ensureStatus();
    Q_INVOKABLE void removeAddress(qint64 id, QObject* context);
    Q_INVOKABLE QString removeQuestion(const QString& ip) const;

signals:
    void stateChanged();

private:
    QCoro::Task<> _attempt(bool userAsked);
    QCoro::Task<> _attemptSteps(bool userAsked, std::uint64_t account);
    QCoro::Task<ProbeResult> _awaitProbe(QString nonce, std::uint64_t account);
    template <class T> QCoro::Task<T> _call(QCoro::Task<T> task);
    void _schedule();
    void _setState(IpRegistrarState next);
    void _remember(const QString& ip, RegistrarPhase phase, std::optional<QString> message);
    bool _live(std::uint64_t account) const { return account == _account; }

    std::shared_ptr<IdentityRepository> _repository;
    std::function<bool()> _enabled;
    std::function<ConnectionPhase()> _enginePhase;
    IpRegistrarOptions _options;
    kit::KeyedListModel _addressModel{QStringLiteral("id")};
    IpRegistrarState _state;
    QTimer _attemptTimer;
    QTimer _repeatTimer;
    bool _attemptRefreshes = false; // the pending one-shot refreshes instead of attempting
    QHash<QString, std::pair<std::optional<QString>, RegistrarPhase>> _outcomes;
    QSet<QString> _tried;
    bool _busy = false;
    std::uint64_t _account = 0;
};

extern const Provider<IpRegistrar> ipRegistrarProvider;

} // namespace quelbor
