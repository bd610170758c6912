#pragma once
// The route feature's settings, its start record, the preparation of a route
// session with the service, the facade over the helper program and the
// feature's providers.

#include "app/core/provider.h"
#include "app/features/kestrivon/kestrivon_api.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quelbor {

class SharedPreferences;
class SecureKeyValueStore;
class WindowsKestrivon;
struct KestrivonUsage;

// The user's route choices, kept under the "kestrivon." preference keys.
struct KestrivonSettings {
    bool enabled = false;
    bool killSwitch = false;
    QStringList apps{}; // PickableApp keys; empty: every application
    int mtu = 0;        // 0: not set
    std::optional<QString> exit{};

    bool operator==(const KestrivonSettings&) const = default;

    struct Patch {
        std::optional<bool> enabled{};
        std::optional<bool> killSwitch{};
        std::optional<QStringList> apps{};
        std::optional<int> mtu{};
        std::optional<std::function<std::optional<QString>()>> exit{}; // a function, so none can be set
    };
    KestrivonSettings copyWith(Patch p) const;

    static KestrivonSettings read(const SharedPreferences& prefs);
};

namespace kestrivon_keys {
inline const QString enabled = QStringLiteral("kestrivon.enabled");
inline const QString killSwitch = QStringLiteral("kestrivon.kill_switch");
inline const QString apps = QStringLiteral("kestrivon.apps");
inline const QString mtu = QStringLiteral("kestrivon.mtu");
inline const QString exit = QStringLiteral("kestrivon.exit");
inline const QString privateKey = QStringLiteral("kestrivon.private_key");
inline const QString publicKey = QStringLiteral("kestrivon.public_key");
inline const QString deviceId = QStringLiteral("kestrivon.device_id");
} // namespace kestrivon_keys

// Only stores: what follows a change (reconnect, the running helper, the
// service) is the caller's choice.
class KestrivonSettingsNotifier : public QObject {
    Q_OBJECT
public:
    using PrefsSource = std::function<std::shared_ptr<SharedPreferences>()>;
    explicit KestrivonSettingsNotifier(PrefsSource prefs);

    const KestrivonSettings& state() const { return _state; }

    // Each replaces the state at once, then writes its key; a failed write
    // throws and keeps the new state.
    QCoro::Task<> setEnabled(bool on);
    QCoro::Task<> setKillSwitch(bool on);
    QCoro::Task<> setMtu(int mtu);
    QCoro::Task<> setApps(QStringList apps);
    QCoro::Task<> setExit(std::optional<QString> id);

signals:
    void changed(const quelbor::KestrivonSettings& state);

private:
    void _replace(KestrivonSettings next);

    PrefsSource _prefs;
    KestrivonSettings _state;
};

// What the helper program needs for one route run.
struct KestrivonStart {
    QString config;     // the device's route configuration, JSON text
    QString privateKey; // standard base64 of 32 bytes
    bool killSwitch = false;
    QStringList apps; // executable names; empty: every application
    bool operator==(const KestrivonStart&) const = default;
};

// The route is not used for this connection; the reason is the user's notice.
class KestrivonSkipped : public std::exception {
public:
    explicit KestrivonSkipped(QString reason)
        : _reason(std::move(reason))
        , _what(_reason.toStdString()) {}
    const QString& reason() const { return _reason; }
    const char* what() const noexcept override { return _what.c_str(); }

private:
    QString _reason;
    std::string _what;
};

namespace kestrivon_texts {
QString statusUnreachable();
QString notEligible();
QString notOpen();
QString noVolume();
QString keyPairFailed();
} // namespace kestrivon_texts

// One application the user can choose.
struct PickableApp {
    QString key; // lower-case executable names, sorted, unique, joined by "|"
    QString label;
    bool game = false;
    std::optional<QString> path; // the executable whose icon stands for it
    bool operator==(const PickableApp&) const = default;
    QStringList names() const { return key.split(QLatin1Char('|')); }
};

struct KestrivonKeyPair {
    QString privateKey;
    QString publicKey;
};

// The feature's facade over the helper program and this computer.
class KestrivonPlatform {
public:
    explicit KestrivonPlatform(std::shared_ptr<WindowsKestrivon> driver = {})
        : _driver(std::move(driver)) {}
    virtual ~KestrivonPlatform() = default;

    virtual QCoro::Task<std::optional<KestrivonUsage>> usage();
    virtual QCoro::Task<std::optional<QJsonObject>> observations();
    bool canTellApps() const { return true; }
    // KestrivonSkipped when keygen exits non-zero or lacks a key; other
    // failures (cannot start, output not JSON) pass through.
    virtual QCoro::Task<KestrivonKeyPair> keyPair();
    virtual QCoro::Task<QHash<QString, QByteArray>> icons(QList<PickableApp> apps);
    virtual QCoro::Task<bool> applyApps(QStringList entries);
    virtual QCoro::Task<QList<PickableApp>> apps();

private:
    std::shared_ptr<WindowsKestrivon> _driver;
};

// Prepares one route session with the service; owns the route device's
// credentials in the secure store.
class KestrivonStarter {
public:
    struct Deps {
        std::shared_ptr<KestrivonApi> api;
        std::shared_ptr<SecureKeyValueStore> store;
        std::shared_ptr<KestrivonPlatform> platform;
        std::function<QCoro::Task<QString>()> deviceName;
    };
    // Without an api the route counts as switched off: prepare skips it.
    explicit KestrivonStarter(Deps deps = {})
        : _deps(std::move(deps)) {}
    virtual ~KestrivonStarter() = default;

    // Throws KestrivonSkipped when the route cannot run this time.
    virtual QCoro::Task<KestrivonStart> prepare(KestrivonSettings settings);
    virtual QCoro::Task<> forget();
    virtual QCoro::Task<std::optional<std::int64_t>> deviceId();

private:
    struct Credentials {
        QJsonObject config;
        QString privateKey;
    };
    QCoro::Task<Credentials> _credentials(const KestrivonStatus& status);
    QCoro::Task<> _sendExit(const KestrivonStatus& status, const QJsonObject& config,
                            std::optional<QString> exit);

    Deps _deps;
};

// The route device's name: the computer's label, at most 60 characters.
QString kestrivonDeviceName(const QString& label);

// A byte count with a Persian unit, Western digits.
QString formatBytes(std::int64_t n);
// 32 lower-case hex digits from the secure random source.
QString newRequestId();

extern const Provider<WindowsKestrivon> windowsKestrivonProvider;
extern const Provider<KestrivonPlatform> kestrivonPlatformProvider;
extern const Provider<KestrivonApi> kestrivonApiProvider;
extern const Provider<KestrivonStarter> kestrivonStarterProvider;
extern const Provider<KestrivonSettingsNotifier> kestrivonSettingsProvider;

} // namespace quelbor
