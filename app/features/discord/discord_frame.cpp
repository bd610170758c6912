#include "app/features/discord/discord_frame.h"

#include <QJsonDocument>

namespace quelbor {

namespace {

void put32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(char((v >> (8 * i)) & 0xFF));
}

std::uint32_t get32(const std::string& in, size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= std::uint32_t(static_cast<unsigned char>(in[at + i])) << (8 * i);
    return v;
}

} // namespace

std::string DiscordFrame::encode(std::uint32_t opcode, const QJsonObject& payload) {
    const QByteArray json = QJsonDocument(payload).toJson(QJsonDocument::Compact);
    std::string out;
    out.reserve(8 + size_t(json.size()));
    put32(out, opcode);
    put32(out, std::uint32_t(json.size()));
    out.append(json.constData(), size_t(json.size()));
    return out;
}

DiscordFrame::Decoded DiscordFrame::decode(const std::string& bytes) {
    Decoded d;
    if (bytes.size() < 8)
        return d;
    d.opcode = get32(bytes, 0);
    const std::uint64_t length = get32(bytes, 4);
    if (length > maxPayload) {
        d.outcome = Outcome::oversized;
        return d;
    }
    // 64-bit sums: a length near 2^32 cannot wrap around.
    if (std::uint64_t(bytes.size()) < 8 + length)
        return d;
    d.outcome = Outcome::complete;
    d.size = 8 + length;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(bytes.data() + 8, qsizetype(length)));
    if (doc.isObject())
        d.payload = doc.object();
    return d;
}

} // namespace quelbor
