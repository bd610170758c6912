#pragma once
// How large an answer the sender of a query takes over UDP, and the reply it
// gets when the resolver's answer is larger: 512 bytes without an OPT record
// (RFC 1035 4.2.1), the OPT's UDP payload size otherwise, never less than 512
// (RFC 6891 6.2.5). A larger answer becomes a header with TC set and the
// question alone (plus an OPT when the query had one, RFC 6891 6.1.1), and the
// client asks again over TCP.
//
// Only the query's header, question and OPT are read; any byte string is safe
// to pass. Pure functions, callable from any thread.

#include <QByteArray>

namespace quelbor {

// The UDP payload size a datagram can carry at most (IPv4: 65535 less the IP
// and UDP headers).
constexpr int maxUdpPayload = 65507;

// The largest answer that may go to the sender of `query` over UDP.
int udpAnswerLimit(const QByteArray& query);

// `answer` itself when it is within udpAnswerLimit(query), else the
// truncated reply.
QByteArray fitUdpAnswer(const QByteArray& query, const QByteArray& answer);

} // namespace quelbor
