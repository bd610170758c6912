// The forwarder's reading of what a client sent: a message too short for a
// header or with QR set is dropped; FORMERR carries the query's id, QR and
// RCODE 1, and the question only as the client sent it; whatever is
// forwarded is a query whose own bytes, with QR set, answer it.
#include "app/features/dns/dns_answer_check.h"

#include <cstdint>
#include <cstdlib>

using quelbor::QueryVerdict;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray query(reinterpret_cast<const char*>(data), qsizetype(size));
    const QueryVerdict v = quelbor::checkQuery(query);
    const bool droppable = query.size() < 12 || (uchar(query[2]) & 0x80);
    if ((v.kind == QueryVerdict::Kind::drop) != droppable)
        std::abort();
    switch (v.kind) {
    case QueryVerdict::Kind::drop:
        if (!v.reply.isEmpty())
            std::abort();
        break;
    case QueryVerdict::Kind::formErr: {
        const QByteArray& r = v.reply;
        if (r.size() < 12 || r.left(2) != query.left(2) || !(uchar(r[2]) & 0x80) || (uchar(r[3]) & 0x0F) != 1)
            std::abort();
        if (r.mid(6, 6) != QByteArray(6, '\0'))
            std::abort();
        const bool withQuestion = r.size() > 12;
        if (withQuestion != (r.mid(4, 2) != QByteArray(2, '\0')) ||
            (withQuestion && (r.mid(4, 2) != query.mid(4, 2) || r.mid(12) != query.mid(12, r.size() - 12))))
            std::abort();
        // Our own FORMERR is a response: sent back to us, it is dropped.
        if (quelbor::checkQuery(r).kind != QueryVerdict::Kind::drop)
            std::abort();
        break;
    }
    case QueryVerdict::Kind::forward: {
        QByteArray echo = query;
        echo[2] = char(echo[2] | 0x80);
        if (!quelbor::checkAnswer(query, echo).isEmpty())
            std::abort();
        break;
    }
    }
    return 0;
}
