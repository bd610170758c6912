#include "app/features/dns/udp_answer_fit.h"

#include "app/features/dns/dns_wire.h"

#include <algorithm>
#include <optional>

namespace quelbor {
namespace {

using dns_wire::headerSize;
using dns_wire::u16;

constexpr int classicLimit = 512;
constexpr quint16 typeOpt = 41;
// What our own OPT in a truncated reply offers (the usual EDNS size).
constexpr quint16 ownPayloadSize = 1232;

struct QueryShape {
    int questionEnd = headerSize; // end of the question section
    int questions = 0;            // 0 when the question cannot be read
    bool hasOpt = false;          // exactly one well-formed OPT
    quint16 payloadSize = 0;
    bool dnssecOk = false;
};

QueryShape readQuery(const QByteArray& q) {
    QueryShape shape;
    if (q.size() < headerSize)
        return shape;
    const int qd = u16(q, 4), an = u16(q, 6), ns = u16(q, 8), ar = u16(q, 10);
    int at = headerSize;
    for (int i = 0; i < qd; ++i) {
        const std::optional<int> end = dns_wire::readName(q, at, true);
        if (!end || *end + 4 > q.size())
            return shape;
        at = *end + 4;
    }
    shape.questions = qd;
    shape.questionEnd = at;
    // Records a query seldom has (answers, authority) are stepped over; an
    // OPT anywhere but in the additional section is no OPT.
    int opts = 0;
    for (int i = 0; i < an + ns + ar; ++i) {
        const int nameAt = at;
        const std::optional<int> end = dns_wire::readName(q, at, true);
        if (!end || *end + 10 > q.size())
            return shape;
        const int fixed = *end;
        const int rdEnd = fixed + 10 + u16(q, fixed + 8);
        if (rdEnd > q.size())
            return shape;
        if (i >= an + ns && u16(q, fixed) == typeOpt) {
            // The OPT's owner is the root; its class is the payload size and
            // the high bit of its TTL's flags is DO.
            if (++opts > 1 || fixed != nameAt + 1)
                return QueryShape{shape.questionEnd, shape.questions};
            shape.payloadSize = u16(q, fixed + 2);
            shape.dnssecOk = (uchar(q[fixed + 6]) & 0x80) != 0;
        }
        at = rdEnd;
    }
    shape.hasOpt = opts == 1;
    return shape;
}

int limitOf(const QueryShape& shape) {
    if (!shape.hasOpt)
        return classicLimit;
    return std::clamp(int(shape.payloadSize), classicLimit, maxUdpPayload);
}

} // namespace

int udpAnswerLimit(const QByteArray& query) {
    return limitOf(readQuery(query));
}

QByteArray fitUdpAnswer(const QByteArray& query, const QByteArray& answer) {
    // Most answers fit any client: no need to read the query.
    if (answer.size() <= classicLimit)
        return answer;
    QueryShape shape = readQuery(query);
    const int limit = limitOf(shape);
    if (answer.size() <= limit)
        return answer;
    // The answer's id and flags (its rcode among them) with TC set; the
    // question as the client asked it, unless (many questions) even that
    // would not fit.
    if (shape.questionEnd + (shape.hasOpt ? 11 : 0) > limit) {
        shape.questions = 0;
        shape.questionEnd = headerSize;
    }
    QByteArray reply;
    reply.reserve(shape.questionEnd + 11);
    reply.append(answer.constData(), 4);
    reply[2] = char(reply[2] | 0x02);
    reply.append(char(shape.questions >> 8)).append(char(shape.questions & 0xff));
    reply.append(4, char(0));
    reply.append(char(0)).append(char(shape.hasOpt ? 1 : 0));
    if (shape.questions > 0)
        reply.append(query.constData() + headerSize, shape.questionEnd - headerSize);
    if (shape.hasOpt) {
        const char opt[] = {0,
                            0,
                            char(typeOpt),
                            char(ownPayloadSize >> 8),
                            char(ownPayloadSize & 0xff),
                            0,
                            0,
                            char(shape.dnssecOk ? 0x80 : 0),
                            0,
                            0,
                            0};
        reply.append(opt, sizeof opt);
    }
    return reply;
}

} // namespace quelbor
