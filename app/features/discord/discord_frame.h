#pragma once
// One frame of Discord's local IPC: opcode and payload length (unsigned 32-bit
// little-endian), then the payload, the UTF-8 text of one JSON object.

#include <QJsonObject>

#include <cstdint>
#include <optional>
#include <string>

namespace quelbor {

struct DiscordFrame {
    static constexpr std::uint32_t handshake = 0;
    static constexpr std::uint32_t frame = 1;
    static constexpr std::uint32_t closing = 2;
    // Anything longer is no frame of ours: the connection is reset.
    static constexpr std::uint64_t maxPayload = 64 * 1024;

    enum class Outcome { incomplete, complete, oversized };
    struct Decoded {
        Outcome outcome = Outcome::incomplete;
        std::uint32_t opcode = 0;
        QJsonObject payload;    // empty when the payload is not a JSON object
        std::uint64_t size = 0; // bytes the frame took, header included
    };

    static std::string encode(std::uint32_t opcode, const QJsonObject& payload);
    // Looks only at the first frame of `bytes`.
    static Decoded decode(const std::string& bytes);
};

} // namespace quelbor
