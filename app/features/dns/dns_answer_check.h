#pragma once
// The forwarder's two checks of DNS messages, both from the wire bytes alone:
//
// - What a client sent: a DNS query is forwarded as it is; a message that is
//   no query we can read gets FORMERR from us (RFC 1035 4.1.1: the query's
//   id, QR and RCODE 1, the question when it can be read) and never reaches
//   the resolver; a datagram too short for a header, or a response (QR set,
//   answering it could start a loop between two servers), is dropped. Bytes
//   after the last record are left alone, as servers leave them.
// - What the resolver sent back: only an answer to that query reaches the
//   client. It must hold a header with QR set, the query's id (the forwarder
//   sends the client's query unchanged, id included) and the query's
//   question (names compared without regard to ASCII case, RFC 4343; type and
//   class). An error answer (RCODE other than NOERROR and NXDOMAIN) may leave
//   the question out.
//
// Neither changes a message that passes. Pure functions, callable from any
// thread; any byte string is safe to pass.

#include <QByteArray>
#include <QString>

namespace quelbor {

struct QueryVerdict {
    enum class Kind {
        forward, // a query: send it to the resolver unchanged
        formErr, // `reply` is our FORMERR for the client
        drop,    // no reply at all
    };
    Kind kind = Kind::drop;
    QByteArray reply;
};

QueryVerdict checkQuery(const QByteArray& query);

// Empty when `answer` answers `query`; otherwise what is wrong with it, in
// English, for the forwarder's last error (e.g. "resolver answered another
// question").
QString checkAnswer(const QByteArray& query, const QByteArray& answer);

} // namespace quelbor
