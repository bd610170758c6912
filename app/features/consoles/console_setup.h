#pragma once
// The plain DNS addresses for consoles and TVs with their menu steps (a public
// call), and the live check of whether queries from the registered home
// address reach the service. ConsolesScreenModel runs the check for the
// consoles screen: at once, every 5 s while the application is in the
// foreground, on resume and on demand; never two at once, never behind CGNAT.

#include "app/core/provider.h"
#include "app/ui_kit/async_value.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace quelbor {

class ApiClient;
class IpRegistrar;
struct IdentityStatus;

enum class ConsoleCheckState { unregistered, elsewhere, silent, unserved, serving, stalled, unknown };
enum class ConsoleCheckAction { registerAddress, services, none };

ConsoleCheckState parseConsoleCheckState(const QString& text);

struct ConsoleCheckEvidence {
    QString domain;
    QString groupLabel;
    QString responseLabel;
    bool console = false;
    std::int64_t ageSeconds = 0;
    static ConsoleCheckEvidence fromJson(const QJsonObject& json);
    bool operator==(const ConsoleCheckEvidence&) const = default;
};

struct ConsoleCheck {
    ConsoleCheckState state = ConsoleCheckState::unknown;
    QString title;
    QString message;
    std::optional<QString> nextStep;
    ConsoleCheckAction action = ConsoleCheckAction::none;
    std::optional<QString> note;
    std::int64_t windowSeconds = 0;
    QStringList watching;
    std::optional<QString> currentIp;
    bool browsingElsewhere = false;
    std::int64_t queries = 0;
    std::optional<std::int64_t> lastSeenSeconds;
    std::int64_t served = 0;
    QList<ConsoleCheckEvidence> evidence;
    static ConsoleCheck fromJson(const QJsonObject& json);
    bool operator==(const ConsoleCheck&) const = default;
};

struct ConsoleDevice {
    QString id;
    QString name;
    QStringList steps;
    bool acceptsSecondary = true;
    std::optional<QString> note;
    static ConsoleDevice fromJson(const QJsonObject& json);
    bool operator==(const ConsoleDevice&) const = default;
};

struct ConsoleNotice {
    QString title;
    QString message;
    bool operator==(const ConsoleNotice&) const = default;
};

struct ConsoleSetup {
    QString primaryDns;
    QString secondaryDns;
    QList<ConsoleDevice> devices;
    QStringList generalNotes;
    ConsoleNotice cgnat;
    static ConsoleSetup fromJson(const QJsonObject& json);
    bool operator==(const ConsoleSetup&) const = default;
};

class ConsoleRepository {
public:
    explicit ConsoleRepository(std::shared_ptr<ApiClient> api)
        : _api(std::move(api)) {}
    virtual ~ConsoleRepository() = default;
    virtual QCoro::Task<ConsoleCheck> check();
    virtual QCoro::Task<ConsoleSetup> setup();

private:
    std::shared_ptr<ApiClient> _api;
};

extern const Provider<ConsoleRepository> consoleRepositoryProvider;

// The public console setup of the scope: read once and kept, so that opening
// the consoles screen again shows it at once; invalidated (read again) by the
// screen's refresh and retry. A failure is kept as the error value.
class ConsoleSetupController : public QObject {
    Q_OBJECT
public:
    explicit ConsoleSetupController(std::function<std::shared_ptr<ConsoleRepository>()> repository)
        : _repository(std::move(repository)) {}

    kit::AsyncValue value() const { return _value; }
    const std::optional<ConsoleSetup>& current() const { return _current; }
    int reads() const { return _reads; }

    // Starts the first read; nothing once one ran.
    void load();
    // Reads the setup again (a read in flight is superseded); never throws.
    QCoro::Task<> invalidate();

signals:
    void changed();

private:
    std::function<std::shared_ptr<ConsoleRepository>()> _repository;
    kit::AsyncValue _value;
    std::optional<ConsoleSetup> _current;
    bool _started = false;
    int _reads = 0;
    quint64 _generation = 0;
};

extern const Provider<ConsoleSetupController> consoleSetupProvider;

// "همین الان", "۵۹ ثانیه پیش", "۱ دقیقه پیش"; none gives "".
QString agoText(std::optional<std::int64_t> seconds);
// Right to left unless the first strong letter is Latin.
Qt::LayoutDirection directionOf(const QString& text);

// The consoles screen's fixed texts (titles, labels, buttons, notes), by key.
QVariantMap consolesTexts();
// The consoles screen's address card: none while the home's status is unread
// ("known" false); behind CGNAT the setup's notice; else whether the home's
// address is registered, with the glyph, tones and the button to register it.
QVariantMap consoleAddressView(const IdentityStatus* status, bool cgnat, const ConsoleNotice* cgnatNotice);

// The consoles screen's state: made by the screen (QML), lives as long as it.
class ConsolesScreenModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(quelbor::kit::AsyncValue setup READ setupValue NOTIFY changed)
    Q_PROPERTY(QVariantMap view READ view NOTIFY changed)
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)
    Q_PROPERTY(bool checking READ checking NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(QString selectedId READ selectedId WRITE select NOTIFY changed)
public:
    explicit ConsolesScreenModel(QObject* parent = nullptr);
    // For tests and the screen's creation: the repository, the registrar and
    // whether the application is in the foreground.
    // Without a setup controller the screen reads the setup through one of its own.
    void attach(std::shared_ptr<ConsoleRepository> repository, std::shared_ptr<IpRegistrar> registrar,
                std::function<bool()> foreground,
                std::chrono::milliseconds interval = std::chrono::seconds(5),
                std::shared_ptr<ConsoleSetupController> setup = nullptr);

    QCoro::Task<> runCheck();
    QCoro::Task<> refresh();
    std::optional<ConsoleCheck> lastCheck() const { return _last; }
    int checksStarted() const { return _started; }

    kit::AsyncValue setupValue() const { return _setup ? _setup->value() : kit::AsyncValue::loading(); }
    bool checking() const { return _checking; }
    bool failed() const { return _failed; }
    QString selectedId() const { return _selected; }
    void select(const QString& id);
    QVariantMap view() const;
    QVariantMap texts() const { return consolesTexts(); }

    Q_INVOKABLE void start();
    Q_INVOKABLE void checkNow();
    Q_INVOKABLE void refreshNow();
    Q_INVOKABLE void retrySetup();
    Q_INVOKABLE void copyAddress(const QString& label, const QString& value, QObject* context);
    void onResumed();

signals:
    void changed();

private:
    bool _blockedByCgnat() const;

    std::shared_ptr<ConsoleRepository> _repository;
    std::shared_ptr<IpRegistrar> _registrar;
    std::shared_ptr<ConsoleSetupController> _setup;
    std::function<bool()> _foreground;
    QTimer _timer;
    std::optional<ConsoleCheck> _last;
    bool _checking = false;
    bool _failed = false;
    bool _started_ = false;
    int _started = 0;
    QString _selected;
};

} // namespace quelbor
