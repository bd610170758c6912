#pragma once
// The plain DNS addresses for consoles and TVs with their menu steps (a public
// call), and the live check of whether queries from the registered home
// address reach the service. The consoles screen runs the check through
// ConsolesScreenModel (consoles_screen_model.h).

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

} // namespace quelbor
