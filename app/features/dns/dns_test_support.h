#pragma once
// Fakes shared by the DNS feature's tests.

#include "app/core/async_completion.h"
#include "app/features/dns/device_repository.h"
#include "app/features/dns/windows_dns_switcher.h"
#include "app/features/dns/windows_tunnel.h"
#include "app/net/api_exception.h"

#include <QCoro/QCoroTimer>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <variant>

#include <QMap>

namespace quelbor::test {

class MemoryDnsSettings : public DnsSettingsStore {
public:
    QMap<QString, QString> values;
    int failWrites = 0; // the next n writes (or removals) throw, as a full disk would
    std::optional<QString> getString(const QString& key) override {
        // The check keeps a missing key apart from a stored empty string, which comes back as a
        // value.
        if (!values.contains(key))
            return std::nullopt;
        return values.value(key);
    }
    QCoro::Task<> setString(const QString& key, const QString& value) override {
        // Runs before the map is touched, so a failed write leaves the old value in place.
        failIfTold();
        values.insert(key, value);
        co_return;
    }
    QCoro::Task<> remove(const QString& key) override {
        failIfTold();
        values.remove(key);
        co_return;
    }

private:
    void failIfTold() {
        if (failWrites > 0) {
            // Counted down before the throw, and shared by writes and removals: with failWrites =
            // 2, a failed write and a failed removal use it up and the third call succeeds.
            --failWrites;
            throw std::runtime_error("preferences: the file could not be written");
        }
    }
};

// Answers of the device endpoints, set per test: a device or the exception.
class FakeDevices : public DeviceRepository {
public:
    using Answer = std::variant<Device, ApiException>;
    // The overrides below answer from fields, so none of them needs the null handed to the base.
    FakeDevices()
        : DeviceRepository(nullptr) {}

    Answer registerAnswer = usable(41, "https://dns.example.test/dns-query/abc");
    Answer rotateAnswer = usable(41, "https://dns.example.test/dns-query/new");
    std::variant<DeviceRoster, ApiException> listAnswer = DeviceRoster{};
    int registrations = 0, rotations = 0, lists = 0;
    DeviceRegistration lastIdentity;
    QString lastVersion;

    static Device usable(std::int64_t id, QString url, QStringList signedOut = {}) {
        Device d;
        d.id = id;
        d.dohUrl = url;
        d.hasToken = true;
        d.signedOut = signedOut;
        return d;
    }

    QCoro::Task<DeviceRoster> list() override {
        // Counted before the throw, so failed calls count too.
        ++lists;
        if (auto* e = std::get_if<ApiException>(&listAnswer))
            throw *e;
        DeviceRoster answer = std::get<DeviceRoster>(listAnswer); // co_return of an lvalue would move it
        co_return answer;
    }
    std::chrono::milliseconds registerDelay{0};
    // When set, a registration answers only once the test completes it.
    std::optional<AsyncCompletion<bool>> registerGate;
    // The call is counted on entry, but its arguments are recorded and its answer is read only
    // after both waits. A test can therefore see the call pending and still change registerAnswer
    // before it completes.
    QCoro::Task<Device> registerDevice(QString appVersion, DeviceRegistration identity) override {
        ++registrations;
        if (registerDelay.count() > 0)
            co_await QCoro::sleepFor(registerDelay);
        if (registerGate) {
            // A local copy shares the completion's state, so resetting registerGate during the
            // wait does not destroy what is being awaited. The completed value itself is ignored.
            AsyncCompletion<bool> gate = *registerGate;
            co_await gate;
        }
        lastVersion = appVersion;
        lastIdentity = identity;
        if (auto* e = std::get_if<ApiException>(&registerAnswer))
            throw *e;
        Device answer = std::get<Device>(registerAnswer); // co_return of an lvalue would move it
        co_return answer;
    }
    // The id is ignored: whichever device is asked for, rotateAnswer decides.
    QCoro::Task<Device> rotate(std::int64_t) override {
        ++rotations;
        if (auto* e = std::get_if<ApiException>(&rotateAnswer))
            throw *e;
        Device answer = std::get<Device>(rotateAnswer); // co_return of an lvalue would move it
        co_return answer;
    }
};

// A forwarder whose probes answer as told; it records what happened to it.
class FakeForwarder : public TunnelForwarder {
public:
    struct Script {
        bool binds = true;
        bool warm = true;
        int selfTestFailures = 0; // the first n self-tests fail
        bool systemReaches = true;
        QString address = QStringLiteral("127.0.0.1");
        bool ipv6 = true;
        // When set, the check that Windows asks us answers only once the test completes it.
        std::optional<AsyncCompletion<bool>> reach;
    };
    FakeForwarder(Script script, QStringList* log)
        : _script(script)
        , _log(log) {}

    QCoro::Task<bool> start() override {
        _log->push_back(QStringLiteral("forwarder start"));
        co_return _script.binds;
    }
    void stop() override {
        stopped = true;
        _log->push_back(QStringLiteral("forwarder stop"));
    }
    QCoro::Task<bool> warmUp() override { co_return _script.warm; }
    // With selfTestFailures = 2, calls one and two give 1 > 2 and 2 > 2, both false, and the third
    // gives 3 > 2, true.
    QCoro::Task<bool> selfTest() override { co_return ++_selfTests > _script.selfTestFailures; }
    QCoro::Task<bool> systemLookupReachesUs() override {
        if (_script.reach) {
            AsyncCompletion<bool> reach = *_script.reach;
            // The value the test completes with is the answer here; systemReaches counts only when
            // reach is unset.
            const bool reached = co_await reach;
            co_return reached;
        }
        co_return _script.systemReaches;
    }
    // Only stored: nothing in this class calls the hook, so a test invokes onAnswer itself.
    void setOnAnswer(DnsForwarder::AnswerHook hook) override { onAnswer = std::move(hook); }
    qint64 answered() const override { return answeredCount; }
    qint64 failed() const override { return failedCount; }
    qint64 refused() const override { return refusedCount; }
    QString lastError() const override {
        return _script.warm ? QString() : QStringLiteral("resolver answered HTTP 403");
    }
    QString bindError() const override {
        return _script.binds ? QString() : QStringLiteral("bind 127.0.0.1:53 failed: address in use");
    }
    // Follows the script alone, whether or not start() has run.
    QString boundAddress() const override { return _script.binds ? _script.address : QString(); }
    bool hasIpv6() const override { return _script.ipv6; }

    qint64 answeredCount = 0;
    qint64 failedCount = 0;
    qint64 refusedCount = 0;
    bool stopped = false;
    DnsForwarder::AnswerHook onAnswer;

private:
    Script _script;
    QStringList* _log;
    int _selfTests = 0;
};

// Makes FakeForwarders and keeps the last one.
struct FakeForwarders {
    FakeForwarder::Script script;
    QStringList log;
    // Shared ownership keeps the forwarder readable, its stopped flag included, after the code
    // under test lets go of it.
    std::shared_ptr<FakeForwarder> last;
    int made = 0;
    ForwarderFactory factory() {
        // Captures this and hands out the address of log, so this object must stay in place while
        // the factory or its forwarders are in use.
        return [this](const QString&, const QList<QHostAddress>&) {
            ++made;
            last = std::make_shared<FakeForwarder>(script, &log);
            return last;
        };
    }
};

// The route program's driver, scripted.
class FakeKestrivon : public WindowsKestrivon {
public:
    bool starts = true;
    QString failWith = QStringLiteral("start");
    QStringList* log = nullptr;
    QCoro::Task<bool> start(KestrivonStart) override {
        // Cleared first, so a start that succeeds after a failed one leaves no old error behind.
        _lastError.clear();
        if (!starts) {
            _lastError = failWith;
            co_return false;
        }
        _running = true;
        co_return true;
    }
    QCoro::Task<> stop() override {
        // The log is optional here, unlike in the forwarder, which writes to its log unchecked.
        if (log)
            log->push_back(QStringLiteral("route stop"));
        _running = false;
        co_return;
    }
    bool running() const override { return _running; }
    // Same flag as running(), so this fake is up as soon as it has started.
    bool up() const override { return _running; }
    void setLastError(QString e) { _lastError = std::move(e); }

private:
    bool _running = false;
};

} // namespace quelbor::test
