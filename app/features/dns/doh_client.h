#pragma once
// The DNS-over-HTTPS client of the forwarder: RFC 8484 POSTs over HTTP/2
// (many queries as streams of one connection) or HTTP/1.1 keep-alive
// connections, whichever the server picks in the TLS handshake (ALPN). The
// connection may go to a pinned address while TLS presents and verifies the
// host name, so the client never needs the DNS it replaces.
//
// Threading: a client is made, used and destroyed on one thread with an event
// loop; its connections, their sockets and timers, and every `done` run there,
// and nothing of it is shared with another thread. Its owner is the forwarder
// (dns_forwarder.h), so in the application that thread is the DNS thread
// (dns_thread.h); in the tests and in dnsforward it is the main thread.
//
// Every failure text names the host and address at most, never the request
// target: the URL's path and query are the device's credential.

#include "app/core/async_completion.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QSslCertificate>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace quelbor {

struct DohReply {
    enum class Kind {
        answered,   // status 200 with a DNS message's content type; `body` is the answer
        httpStatus, // any other status; `status` says which
        timedOut,   // one of the waits (connection, response head, body) ran out
        failed,     // an I/O or protocol failure; `error` says what
        aborted,    // the client was closed forcibly or destroyed first
    };
    Kind kind = Kind::failed;
    int status = 0;
    QByteArray body;
    QString error;
};

struct DohEndpoint {
    QString host; // TLS name and Host header
    quint16 port = 443;
    QByteArray target;                          // request target: path and query (a credential)
    QHostAddress address;                       // connect here when set, else to `host` by name
    bool tls = true;                            // false only for tests against plain HTTP
    QList<QSslCertificate> extraCaCertificates; // added to the system roots

    int maxConnections = 8;
    // When what runs and waits is more than maxConnections carry at the
    // streams the server allows each (one over HTTP/1.1), up to this many;
    // the extra ones close once idle for extraIdleWait.
    int mostConnections = 32;
    std::chrono::milliseconds extraIdleWait{5000};
    std::chrono::milliseconds connectTimeout{4000};
    std::chrono::milliseconds idleTimeout{120000};
    std::chrono::milliseconds connectionWait{6000}; // queued until a connection takes it
    std::chrono::milliseconds headWait{6000};       // request sent until the response head
    std::chrono::milliseconds bodyWait{6000};       // response head until the whole body
    // A query on a reused connection that heard nothing from the server for
    // this long (or a few of its round trips, when longer) goes out once more
    // on a fresh connection: that connection may have died unseen.
    std::chrono::milliseconds hedgeFloor{300};
    // An HTTP/2 connection idle for longer is checked with a PING as it is reused.
    std::chrono::milliseconds pingAfterIdle{30000};
};

class DohClient {
public:
    using Done = std::function<void(DohReply)>;

    // Destroying the client aborts what still runs (Kind::aborted).
    virtual ~DohClient() = default;

    // Sends `message` as the body of a POST. `done` runs exactly once, never
    // inside post() or close(): an outcome the socket brings runs it from that
    // socket's event, any other through a queued call, also when the client is
    // closed or destroyed first. `done` may close or destroy the client.
    virtual void post(QByteArray message, Done done) = 0;

    // Takes no more requests. abortRunning: what runs ends now as aborted;
    // else queued and running exchanges finish first and connections close as
    // they fall idle.
    virtual void close(bool abortRunning) = 0;

    // Nothing queued or running.
    virtual bool idle() const = 0;
};

using DohClientFactory = std::function<std::unique_ptr<DohClient>(const DohEndpoint&)>;

// The real client: at most `maxConnections` connections (a second one only
// once the streams of the open ones are used up; up to `mostConnections` for a
// server that allows few streams), requests queued while all are busy; a 200
// is an answer only as application/dns-message, a body at most 65,535 bytes;
// over HTTP/1.1 content-length, chunked and close-delimited bodies. Its parts
// and who owns what: doh_client_internal.h.
// Plain-HTTP endpoints speak HTTP/1.1 only. Idle connections are dropped when
// the platform reports a connectivity change (app/net/network_changes.h).
std::unique_ptr<DohClient> makeHttpsDohClient(const DohEndpoint& endpoint);

// post() as a task.
inline QCoro::Task<DohReply> postAsync(DohClient& client, QByteArray message) {
    AsyncCompletion<DohReply> done;
    client.post(std::move(message), [done](DohReply r) { done.complete(std::move(r)); });
    co_return co_await done;
}

} // namespace quelbor
