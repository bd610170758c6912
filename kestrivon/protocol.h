#pragma once
// The helper's lines: status, key pair and log lines out; start and control
// lines in. One JSON object a line.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrivon/count.h"
#include "kestrivon/error.h"
#include "kestrivon/keys.h"
#include "kestrivon/observe.h"

namespace kestrivon {

struct Status {
    std::string State; // "starting", "running", "failed", "stopped"
    std::string Error; // written only when not empty
    bool Up = false;
    std::int64_t LastHandshake = 0;
    std::int64_t RateUp = 0;
    std::int64_t RateDown = 0;
    std::vector<Usage> Apps; // written only when not empty
    std::optional<ObservationReport> Observations;
};

// The JSON texts, keys in protocol order, '<', '>' and '&' (and U+2028,
// U+2029) escaped as \u sequences; invalid UTF-8 becomes U+FFFD.
std::string statusLine(const Status& s);
SecretText keyPairLine(const KeyPair& k);
// "ERROR: kestrivon: " + local "yyyy/mm/dd hh:mm:ss " + message.
std::string errorLogLine(std::string_view message);

struct StartLine {
    std::string Config; // the "config" value as JSON text; empty when absent or null
    SecretText PrivateKey;
    bool KillSwitch = false;
    std::vector<std::string> Apps;
};

// Errors begin "start line: " and never quote the line. Every copy of the
// private key made while decoding, other than the result's, is zeroed.
Result<StartLine> decodeStart(std::string_view line);

struct ControlLine {
    std::optional<std::vector<std::string>> Apps;
    std::optional<bool> KillSwitch;
    std::optional<std::vector<std::uint8_t>> Dns;
};

// None when the line is empty or does not decode (bad JSON, a wrong type,
// bad base64 in "dns"): then nothing of it applies.
std::optional<ControlLine> decodeControl(std::string_view line);

// Each entry's file name (drive prefix dropped, after the last slash or
// backslash) in lower case, in the same order.
std::vector<std::string> exeNames(const std::vector<std::string>& names);

// One writer for every line on an output: each line with its line feed goes
// to the sink in one call, under one mutex. Thread-safe.
class LineWriter {
public:
    using Sink = std::function<void(std::string_view bytes)>;
    explicit LineWriter(Sink sink)
        : _sink(std::move(sink)) {}
    void write(std::string_view line);

private:
    std::mutex _mu;
    Sink _sink;
};

} // namespace kestrivon
