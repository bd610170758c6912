#pragma once
// The values through which the engine tells the application how the connection
// stands, and through which the tunnel tells the engine what happened.

#include <QDateTime>
#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

namespace quelbor {

enum class ConnectionPhase { off, enrolling, awaitingPermission, starting, connected, stopping, failed };

// The order is binding: the default advice is picked by position.
enum class EngineFault {
    permissionRefused,
    notEnrolled,
    tokenRejected,
    resolverUnreachable,
    portInUse,
    needsAdministrator,
    noNetworkInterface,
    unknown,
};

// The busy phases: connect does nothing in them and toggle disconnects.
bool isBusy(ConnectionPhase phase);

QString phaseName(ConnectionPhase phase); // "connected"
QString faultName(EngineFault fault);     // "portInUse"
QString toString(ConnectionPhase phase);  // "ConnectionPhase.connected"
QString toString(EngineFault fault);      // "EngineFault.portInUse"

// The advice shown for a fault that arrives without a text of its own.
QString defaultAdvice(EngineFault fault);

namespace engine_texts {
// Texts that accompany some faults besides their default advice.
QString resolverHostNotFound();
QString startFailedWithoutFault();
QString signedOutByAnotherDevice();
// While connected, the resolver has answered nothing for a while (EngineState::resolverSilent).
QString resolverSilentNotice();
// The same while Windows is held (its restore declined or failed): lookups fail until it is put back.
QString resolverSilentHeldNotice();
} // namespace engine_texts

using Latency = std::chrono::microseconds;

struct EngineState;

// The named arguments of EngineState::copyWith. A field left empty keeps its value.
struct EngineStatePatch {
    std::optional<ConnectionPhase> phase{};
    std::optional<QString> dohHost{};
    std::optional<QDateTime> connectedAt{};
    std::optional<std::int64_t> queriesAnswered{};
    std::optional<std::int64_t> queriesBlocked{};
    std::optional<QString> notice{};
    std::optional<Latency> latency{};
    std::optional<bool> kestrivon{};
    std::optional<bool> kestrivonUp{};
    std::optional<bool> resolverSilent{};
    bool clearFault = false;
    bool clearLatency = false;
};

struct EngineState {
    ConnectionPhase phase = ConnectionPhase::off;
    std::optional<EngineFault> fault{};
    std::optional<QString> advice{};
    std::optional<QString> notice{};
    std::optional<QString> dohHost{};
    std::optional<QDateTime> connectedAt{};
    std::int64_t queriesAnswered = 0;
    std::int64_t queriesBlocked = 0;
    std::optional<Latency> latency{};
    bool kestrivon = false;
    bool kestrivonUp = false;
    // Connected, and the resolver has answered nothing for a while: Windows still
    // asks the forwarder, and lookups fail (the notice says so and what to do).
    bool resolverSilent = false;

    // The initial and the disconnected state.
    static EngineState initial() { return {}; }
    // A failed state as the engine builds it: counters 0, route flags off.
    static EngineState failure(EngineFault fault, QString advice,
                               std::optional<QString> dohHost = std::nullopt);

    EngineState copyWith(const EngineStatePatch& patch) const;

    // How long the connection has lasted; empty without connectedAt.
    std::optional<std::chrono::milliseconds> uptime() const;

    bool operator==(const EngineState&) const = default;
};

// One report of the tunnel: a running event (running true), a fault event
// (running false with a fault) or a stopped event (running false, no fault).
struct TunnelEvent {
    bool running = false;
    std::optional<EngineFault> fault{};
    std::optional<QString> advice{};
    std::optional<QString> notice{};
    std::int64_t answered = 0;
    std::int64_t failed = 0;
    std::int64_t refused = 0; // of the failed: the resolver refused them (401 or 403)
    bool kestrivon = false;
    bool kestrivonUp = false;
    QString kestrivonError{}; // "", "missing", "driver", "start", "flooded" or "exited"
    // Windows' settings could not be put back: they still point at the
    // forwarder, which goes on answering; the notice says why.
    bool windowsStillOurs = false;

    bool isRunning() const { return running; }
    bool isFault() const { return !running && fault.has_value(); }
    bool isStopped() const { return !running && !fault.has_value(); }

    bool operator==(const TunnelEvent&) const = default;
};

} // namespace quelbor
