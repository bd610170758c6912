// The DoH client's HTTP/2 session fed a server's bytes from memory: three
// requests go out, then the input comes in as the server's side of the
// connection, in pieces whose size the first byte picks. After each piece the
// events are taken as the connection takes them: an answer head may cancel
// its stream, an ended stream may start another request, and what the
// session has to send is sent (and dropped).
#include "app/features/dns/doh_client_h2_session.h"

#include <algorithm>
#include <cstdint>

using quelbor::doh::H2Event;
using quelbor::doh::H2Session;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const qsizetype piece = qsizetype(data[0] % 64) * 16 + 1;
    const char* in = reinterpret_cast<const char*>(data + 1);
    const qsizetype total = qsizetype(size - 1);

    H2Session session;
    QString error;
    if (!session.start(&error))
        return 0;
    const QByteArray authority("doh.test"), path("/dns-query");
    const QByteArray query = QByteArray::fromHex("abcd01000001000000000000017803746573740000010001");
    for (int i = 0; i < 3; ++i)
        session.submit(authority, path, query);
    QByteArray out;
    if (!session.send(out, &error))
        return 0;
    int more = 8; // requests started from events, at most
    for (qsizetype at = 0; at < total; at += piece) {
        if (!session.receive(in + at, std::min(piece, total - at), &error))
            return 0;
        for (const H2Event& e : session.takeEvents()) {
            if (e.kind == H2Event::Kind::head && e.status % 2)
                session.cancel(e.stream);
            if ((e.kind == H2Event::Kind::answer || e.kind == H2Event::Kind::closed) && more-- > 0)
                session.submit(authority, path, query);
            if (e.kind == H2Event::Kind::pingAck)
                session.ping();
        }
        out.resize(0);
        if (!session.send(out, &error))
            return 0;
        (void)session.takeEvents(); // those of sending
    }
    return 0;
}
