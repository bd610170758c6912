#include "app/features/dns/dns_answer_check.h"

#include "app/features/dns/dns_wire.h"

#include <optional>

namespace quelbor {
namespace {

using dns_wire::headerSize;
using dns_wire::readName;
using dns_wire::u16;

constexpr int opcodeQuery = 0;
constexpr int rcodeNoError = 0;
constexpr int rcodeNxDomain = 3;

int opcodeOf(const QByteArray& m) {
    return (uchar(m[2]) >> 3) & 0x0F;
}

// The offset past the question section, which starts at the header's end;
// nothing when it cannot be read.
std::optional<int> readQuestions(const QByteArray& m, bool pointers) {
    const int count = u16(m, 4);
    int at = headerSize;
    for (int i = 0; i < count; ++i) {
        const std::optional<int> end = readName(m, at, pointers);
        if (!end || *end + 4 > m.size())
            return std::nullopt;
        at = *end + 4;
    }
    return at;
}

// Whether the question sections of `a` and `b`, both readable, ask the same.
bool sameQuestions(const QByteArray& a, const QByteArray& b) {
    const int count = u16(a, 4);
    if (u16(b, 4) != count)
        return false;
    for (int i = 0, at = headerSize, bt = headerSize; i < count; ++i) {
        if (!dns_wire::sameName(a, at, b, bt))
            return false;
        at = *readName(a, at, true);
        bt = *readName(b, bt, true);
        if (u16(a, at) != u16(b, bt) || u16(a, at + 2) != u16(b, bt + 2))
            return false;
        at += 4;
        bt += 4;
    }
    return true;
}

// Whether the answer, authority and additional records after `at` can be
// stepped over: each a name, its fixed part and its data within the message.
bool recordsReadable(const QByteArray& m, int at) {
    const int count = u16(m, 6) + u16(m, 8) + u16(m, 10);
    for (int i = 0; i < count; ++i) {
        const std::optional<int> end = readName(m, at, true);
        if (!end || *end + 10 > m.size())
            return false;
        at = *end + 10 + u16(m, *end + 8);
        if (at > m.size())
            return false;
    }
    return true;
}

// FORMERR for `query`: its id, opcode and RD, QR and RA set, RCODE 1; its
// question section (up to `questionEnd`) when it could be read.
QByteArray formErr(const QByteArray& query, int questionEnd) {
    const bool withQuestion = questionEnd > headerSize;
    QByteArray reply;
    reply.reserve(questionEnd);
    reply.append(query.constData(), 2);
    reply.append(char(0x80 | (uchar(query[2]) & 0x79)));
    reply.append(char(0x81));
    if (withQuestion)
        reply.append(query.constData() + 4, 2);
    else
        reply.append(2, char(0));
    reply.append(6, char(0));
    if (withQuestion)
        reply.append(query.constData() + headerSize, questionEnd - headerSize);
    return reply;
}

} // namespace

QueryVerdict checkQuery(const QByteArray& query) {
    if (query.size() < headerSize || (uchar(query[2]) & 0x80))
        return {QueryVerdict::Kind::drop, {}};
    // A standard query asks one question, and its first name has nothing
    // before it to point at. Other opcodes are the resolver's to judge.
    const bool standard = opcodeOf(query) == opcodeQuery;
    if (standard && u16(query, 4) != 1)
        return {QueryVerdict::Kind::formErr, formErr(query, headerSize)};
    const std::optional<int> questionEnd = readQuestions(query, !standard);
    if (!questionEnd)
        return {QueryVerdict::Kind::formErr, formErr(query, headerSize)};
    if (!recordsReadable(query, *questionEnd))
        return {QueryVerdict::Kind::formErr, formErr(query, *questionEnd)};
    return {QueryVerdict::Kind::forward, {}};
}

QString checkAnswer(const QByteArray& query, const QByteArray& answer) {
    if (answer.isEmpty())
        return QStringLiteral("resolver answered with an empty body");
    if (answer.size() < headerSize)
        return QStringLiteral("resolver answer too short for a DNS message (%1 bytes)").arg(answer.size());
    if (!(uchar(answer[2]) & 0x80))
        return QStringLiteral("resolver answer is not a DNS response");
    if (query.size() < headerSize)
        return QStringLiteral("the query cannot be read, so no answer matches it");
    if (u16(answer, 0) != u16(query, 0))
        return QStringLiteral("resolver answered another query (id %1, sent %2)")
            .arg(u16(answer, 0))
            .arg(u16(query, 0));
    const int rcode = uchar(answer[3]) & 0x0F;
    if (u16(answer, 4) == 0 && rcode != rcodeNoError && rcode != rcodeNxDomain)
        return {};
    if (!readQuestions(query, true))
        return QStringLiteral("the query cannot be read, so no answer matches it");
    if (!readQuestions(answer, true))
        return QStringLiteral("resolver answer is malformed (its question cannot be read)");
    if (!sameQuestions(query, answer))
        return QStringLiteral("resolver answered another question");
    return {};
}

} // namespace quelbor
