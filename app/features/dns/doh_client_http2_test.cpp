// The DoH client over TLS against a small HTTP/2 server made here on
// nghttp2's server side (a throwaway CA, the certificate for "doh.test", the
// connection pinned to 127.0.0.1): streams, limits, refusals, GOAWAY, resets,
// the fallback to HTTP/1.1, and the hedge on a connection gone silent.
#include "app/features/dns/doh_client.h"

#include "app/net/network_changes.h"
#include "tests/integration/doh_test_server.h"
#include "tests/support/case_name.h"
#include "tests/support/qt_test.h"

#include <QProcess>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <nghttp2/nghttp2.h>

#include <cstring>
#include <map>
#include <memory>

using namespace quelbor;
using namespace std::chrono_literals;
using quelbor::test::await;
using quelbor::test::spinUntil;

namespace {

// What the server does with a request.
enum class Act {
    answer,
    status403,
    silent,
    reset,
    refuse,
    goaway,
    huge,
    over64k,    // a body one byte past what a DNS message holds
    html,       // a 200 with an HTML page (a captive portal)
    untyped,    // a 200 without a content type
    hugeHead,   // a 1 MB header block, past what nghttp2 takes (it goes out before the held answers)
    thenGoaway, // answered, then GOAWAY taking nothing more (a server that ends its connections)
};

class H2Server {
public:
    // The n-th request (0-based, over all connections) of connection `conn` (1-based).
    std::function<Act(int n, int conn)> act = [](int, int) { return Act::answer; };
    QList<QByteArray> alpn{"h2"};
    bool speaksHttp1 = false; // HTTP/1.1 instead of HTTP/2
    uint32_t maxStreams = 100;
    // Answers wait until this many requests of a connection wait with them:
    // only concurrent streams get any answer.
    int answerTogether = 1;
    bool togetherOnTheFirstOnly = false; // later connections answer each at once
    // SETTINGS_INITIAL_WINDOW_SIZE: at 0 the client cannot send a request's
    // body until a WINDOW_UPDATE.
    uint32_t initialWindow = 65535;
    // Answer a request as its HEADERS come (before its body), then allow the
    // body with a WINDOW_UPDATE, as RFC 9113 lets a server do.
    bool answerEarly = false;

    int requests = 0;
    int connections = 0;
    int openConnections = 0;
    int maxOpenStreams = 0; // on one connection at once
    int maxOpenConnections = 0;
    int resetsReceived = 0;  // RST_STREAM from the client
    int dataAfterAnswer = 0; // DATA frames of streams already answered
    int pings = 0;
    int splitRequests = 0;        // HEADERS and DATA of one request came in different reads
    QList<int> requestConnection; // the connection of each request

    H2Server(const test::ThrowawayCa& ca) {
        QFile cert(ca.path("doh.pem")), key(ca.path("doh.key"));
        cert.open(QIODevice::ReadOnly);
        key.open(QIODevice::ReadOnly);
        _ssl = QSslConfiguration::defaultConfiguration();
        _ssl.setLocalCertificate(QSslCertificate(&cert, QSsl::Pem));
        _ssl.setPrivateKey(QSslKey(&key, QSsl::Rsa, QSsl::Pem));
        _ssl.setPeerVerifyMode(QSslSocket::VerifyNone);
        _server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&_server, &QTcpServer::pendingConnectionAvailable, &_server, [this] {
            while (auto* s = qobject_cast<QSslSocket*>(_server.nextPendingConnection()))
                adopt(s);
        });
    }
    ~H2Server() {
        for (auto& [s, c] : _conns) {
            s->disconnect();
            if (c->session)
                nghttp2_session_del(c->session);
        }
    }

    // Call before the first connection.
    void configure() {
        QSslConfiguration cfg = _ssl;
        cfg.setAllowedNextProtocols(alpn);
        _server.setSslConfiguration(cfg);
    }

    quint16 port() const { return _server.serverPort(); }

    // The open connections stop answering and sending anything, as when the
    // path under them died; new ones work.
    void freezeOpenConnections() {
        for (auto& [s, c] : _conns)
            c->frozen = true;
    }

private:
    struct Stream {
        int read = 0; // the read its HEADERS came in
        bool answered = false;
        bool windowOpened = false;
        QByteArray body;
        QByteArray out;
        qsizetype sent = 0;
    };
    struct Conn {
        H2Server* server = nullptr;
        QSslSocket* socket = nullptr;
        int id = 0;
        nghttp2_session* session = nullptr;
        std::map<int32_t, Stream> streams;
        bool frozen = false;
        bool goingAway = false;
        QByteArray http1;
        std::vector<int32_t> held;
        std::vector<int32_t> hugeHeads;
        int reads = 0;
    };

    void adopt(QSslSocket* s) {
        auto c = std::make_unique<Conn>();
        c->server = this;
        c->socket = s;
        c->id = ++connections;
        ++openConnections;
        maxOpenConnections = std::max(maxOpenConnections, openConnections);
        Conn* raw = c.get();
        _conns[s] = std::move(c);
        QObject::connect(s, &QAbstractSocket::disconnected, s, [this, s] {
            --openConnections;
            if (auto it = _conns.find(s); it != _conns.end()) {
                if (it->second->session)
                    nghttp2_session_del(it->second->session);
                _conns.erase(it);
            }
            s->deleteLater();
        });
        QObject::connect(s, &QIODevice::readyRead, s, [this, raw] { onRead(*raw); });
        if (!speaksHttp1)
            startSession(*raw);
        if (s->bytesAvailable() > 0)
            onRead(*raw);
    }

    void startSession(Conn& c) {
        nghttp2_session_callbacks* cb;
        nghttp2_session_callbacks_new(&cb);
        nghttp2_session_callbacks_set_on_begin_headers_callback(
            cb, [](nghttp2_session*, const nghttp2_frame* f, void* u) {
                auto* c = static_cast<Conn*>(u);
                if (f->hd.type == NGHTTP2_HEADERS && f->headers.cat == NGHTTP2_HCAT_REQUEST) {
                    c->streams[f->hd.stream_id].read = c->reads;
                    c->server->maxOpenStreams = std::max(c->server->maxOpenStreams, int(c->streams.size()));
                }
                return 0;
            });
        nghttp2_session_callbacks_set_on_data_chunk_recv_callback(
            cb, [](nghttp2_session*, uint8_t, int32_t id, const uint8_t* d, size_t n, void* u) {
                auto* c = static_cast<Conn*>(u);
                if (auto it = c->streams.find(id); it != c->streams.end())
                    it->second.body.append(reinterpret_cast<const char*>(d), qsizetype(n));
                return 0;
            });
        nghttp2_session_callbacks_set_on_frame_recv_callback(
            cb, [](nghttp2_session*, const nghttp2_frame* f, void* u) {
                auto* c = static_cast<Conn*>(u);
                if (f->hd.type == NGHTTP2_PING && !(f->hd.flags & NGHTTP2_FLAG_ACK))
                    ++c->server->pings;
                if (f->hd.type == NGHTTP2_RST_STREAM)
                    ++c->server->resetsReceived;
                const auto st = c->streams.find(f->hd.stream_id);
                if (f->hd.type == NGHTTP2_DATA && st != c->streams.end() && st->second.answered) {
                    ++c->server->dataAfterAnswer;
                    return 0;
                }
                const bool early = c->server->answerEarly && f->hd.type == NGHTTP2_HEADERS;
                if (early || ((f->hd.type == NGHTTP2_HEADERS || f->hd.type == NGHTTP2_DATA) &&
                              (f->hd.flags & NGHTTP2_FLAG_END_STREAM)))
                    c->server->onRequest(*c, f->hd.stream_id);
                return 0;
            });
        nghttp2_session_callbacks_set_on_stream_close_callback(
            cb, [](nghttp2_session*, int32_t id, uint32_t, void* u) {
                static_cast<Conn*>(u)->streams.erase(id);
                return 0;
            });
        nghttp2_option* option;
        nghttp2_option_new(&option);
        nghttp2_option_set_max_send_header_block_length(option, 2 << 20); // for Act::hugeHead
        nghttp2_session_server_new2(&c.session, cb, &c, option);
        nghttp2_option_del(option);
        nghttp2_session_callbacks_del(cb);
        const nghttp2_settings_entry settings[] = {{NGHTTP2_SETTINGS_MAX_CONCURRENT_STREAMS, maxStreams},
                                                   {NGHTTP2_SETTINGS_INITIAL_WINDOW_SIZE, initialWindow}};
        nghttp2_submit_settings(c.session, NGHTTP2_FLAG_NONE, settings, 2);
        flush(c);
    }

    void onRead(Conn& c) {
        const QByteArray in = c.socket->readAll();
        ++c.reads;
        if (c.frozen)
            return;
        if (speaksHttp1) {
            c.http1 += in;
            for (;;) {
                const qsizetype end = c.http1.indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                const qsizetype at = c.http1.toLower().indexOf("content-length: ");
                const int length = at < 0 ? 0 : c.http1.mid(at + 16).split('\r').first().toInt();
                if (c.http1.size() < end + 4 + length)
                    return;
                const QByteArray body = c.http1.mid(end + 4, length);
                c.http1.remove(0, end + 4 + length);
                requestConnection << c.id;
                ++requests;
                c.socket->write(
                    "HTTP/1.1 200 OK\r\nContent-Type: application/dns-message\r\nContent-Length: " +
                    QByteArray::number(body.size()) + "\r\n\r\n" + body);
            }
        }
        const ssize_t n = nghttp2_session_mem_recv(
            c.session, reinterpret_cast<const uint8_t*>(in.constData()), size_t(in.size()));
        if (n < 0) {
            flush(c);
            c.socket->disconnectFromHost();
            return;
        }
        flush(c);
    }

    void flush(Conn& c) {
        for (bool again = true; again;) {
            for (;;) {
                const uint8_t* data;
                const ssize_t n = nghttp2_session_mem_send(c.session, &data);
                if (n <= 0)
                    break;
                c.socket->write(reinterpret_cast<const char*>(data), n);
            }
            // Early answers out whole: now the client may send the bodies.
            again = false;
            for (auto& [id, st] : c.streams) {
                if (answerEarly && st.answered && !st.windowOpened && st.sent == st.out.size()) {
                    st.windowOpened = true;
                    nghttp2_submit_window_update(c.session, NGHTTP2_FLAG_NONE, id, 65535);
                    again = true;
                }
            }
        }
        if (c.goingAway && c.streams.empty())
            c.socket->disconnectFromHost();
    }

    void onRequest(Conn& c, int32_t id) {
        auto it = c.streams.find(id);
        if (it == c.streams.end() || c.goingAway || it->second.answered)
            return;
        it->second.answered = true;
        splitRequests += it->second.read != c.reads;
        const int n = requests++;
        requestConnection << c.id;
        switch (act(n, c.id)) {
        case Act::silent:
            return;
        case Act::reset:
            nghttp2_submit_rst_stream(c.session, NGHTTP2_FLAG_NONE, id, NGHTTP2_INTERNAL_ERROR);
            return;
        case Act::refuse:
            nghttp2_submit_rst_stream(c.session, NGHTTP2_FLAG_NONE, id, NGHTTP2_REFUSED_STREAM);
            return;
        case Act::goaway:
            // This one and every later one were not taken.
            c.goingAway = true;
            nghttp2_submit_goaway(c.session, NGHTTP2_FLAG_NONE, id - 2, NGHTTP2_NO_ERROR, nullptr, 0);
            return;
        case Act::huge:
            respond(c, id, "200", QByteArray(1024 * 1024 + 1, 'x'));
            return;
        case Act::over64k:
            respond(c, id, "200", QByteArray(65536, 'x'));
            return;
        case Act::html:
            respond(c, id, "200", "<html>", "text/html; charset=utf-8");
            return;
        case Act::untyped:
            respond(c, id, "200", c.streams[id].body, nullptr);
            return;
        case Act::hugeHead:
            c.hugeHeads.push_back(id);
            hold(c, id);
            return;
        case Act::thenGoaway:
            respond(c, id, "200", c.streams[id].body);
            nghttp2_submit_goaway(c.session, NGHTTP2_FLAG_NONE, id, NGHTTP2_NO_ERROR, nullptr, 0);
            return;
        case Act::status403:
            respond(c, id, "403", "no");
            return;
        case Act::answer:
            hold(c, id);
            return;
        }
    }

    void hold(Conn& c, int32_t id) {
        c.held.push_back(id);
        if (togetherOnTheFirstOnly && c.id > 1) {
            release(c);
            return;
        }
        if (int(c.held.size()) >= answerTogether)
            release(c);
    }

    // The held answers, those with a huge header block first.
    void release(Conn& c) {
        const QByteArray big(1 << 20, 'h');
        for (int32_t h : c.hugeHeads)
            respond(c, h, "200", "x", "application/dns-message", big);
        for (int32_t h : c.held)
            if (std::find(c.hugeHeads.begin(), c.hugeHeads.end(), h) == c.hugeHeads.end())
                respond(c, h, "200", c.streams[h].body);
        c.held.clear();
        c.hugeHeads.clear();
    }

    void respond(Conn& c, int32_t id, const char* status, QByteArray body,
                 const char* type = "application/dns-message", const QByteArray& extra = {}) {
        Stream& st = c.streams[id];
        st.out = std::move(body);
        const QByteArray length = QByteArray::number(st.out.size());
        const auto nv = [](const char* n, const char* v, size_t vl) {
            return nghttp2_nv{(uint8_t*)n, (uint8_t*)v, strlen(n), vl, NGHTTP2_NV_FLAG_NONE};
        };
        std::vector<nghttp2_nv> headers{nv(":status", status, 3),
                                        nv("content-length", length.constData(), size_t(length.size()))};
        if (type)
            headers.push_back(nv("content-type", type, strlen(type)));
        if (!extra.isEmpty())
            headers.push_back(nv("x-padding", extra.constData(), size_t(extra.size())));
        nghttp2_data_provider prd;
        prd.source.ptr = &st;
        prd.read_callback = [](nghttp2_session*, int32_t, uint8_t* buf, size_t len, uint32_t* flags,
                               nghttp2_data_source* src, void*) -> ssize_t {
            auto* st = static_cast<Stream*>(src->ptr);
            const size_t n = std::min(len, size_t(st->out.size() - st->sent));
            std::memcpy(buf, st->out.constData() + st->sent, n);
            st->sent += qsizetype(n);
            if (st->sent == st->out.size())
                *flags |= NGHTTP2_DATA_FLAG_EOF;
            return ssize_t(n);
        };
        nghttp2_submit_response(c.session, id, headers.data(), headers.size(), &prd);
    }

    QSslServer _server;
    QSslConfiguration _ssl;
    std::map<QSslSocket*, std::unique_ptr<Conn>> _conns;
};

// A TCP relay in front of a server that damages one chunk of the server's
// bytes when asked: the client's TLS then fails after the handshake.
class DamagingRelay {
public:
    explicit DamagingRelay(quint16 to)
        : _to(to) {
        _server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&_server, &QTcpServer::newConnection, &_server, [this] {
            while (QTcpSocket* in = _server.nextPendingConnection()) {
                auto* out = new QTcpSocket(in);
                out->connectToHost(QHostAddress::LocalHost, _to);
                QObject::connect(in, &QIODevice::readyRead, out, [in, out] { out->write(in->readAll()); });
                QObject::connect(out, &QIODevice::readyRead, in, [this, in, out] {
                    QByteArray bytes = out->readAll();
                    if (damageNext && !bytes.isEmpty()) {
                        damageNext = false;
                        for (qsizetype i = bytes.size() / 2; i < bytes.size(); ++i)
                            bytes[i] = char(bytes[i] ^ 0x5a);
                    }
                    in->write(bytes);
                });
                QObject::connect(in, &QAbstractSocket::disconnected, in, &QObject::deleteLater);
                QObject::connect(out, &QAbstractSocket::disconnected, in, [in] { in->disconnectFromHost(); });
            }
        });
    }
    quint16 port() const { return _server.serverPort(); }
    bool damageNext = false;

private:
    QTcpServer _server;
    quint16 _to;
};

class DohClientHttp2 : public ::testing::Test {
protected:
    static void SetUpTestSuite() { _ca = new test::ThrowawayCa; }
    static void TearDownTestSuite() {
        delete _ca;
        _ca = nullptr;
    }

    static DohEndpoint endpoint(quint16 port) {
        DohEndpoint ep;
        ep.host = QStringLiteral("doh.test");
        ep.port = port;
        ep.target = "/dns-query";
        ep.address = QHostAddress::LocalHost; // pinned; TLS still checks "doh.test"
        ep.extraCaCertificates = QSslCertificate::fromPath(_ca->caFile());
        return ep;
    }
    static DohEndpoint endpoint(const H2Server& server) { return endpoint(server.port()); }

    // Whether a server program started on `port` takes connections (within
    // the wait).
    static bool listening(quint16 port) {
        return spinUntil([&] {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, port);
            return s.waitForConnected(200);
        });
    }

    // Posts `n` queries at once and waits for every reply.
    static std::vector<DohReply> burst(DohClient& client, int n, const char* tag = "q") {
        auto replies = std::make_shared<std::vector<std::optional<DohReply>>>(n);
        for (int i = 0; i < n; ++i)
            client.post(tag + QByteArray::number(i),
                        [replies, i](DohReply r) { (*replies)[i] = std::move(r); });
        spinUntil(
            [&] {
                return std::all_of(replies->begin(), replies->end(),
                                   [](const auto& r) { return r.has_value(); });
            },
            20s);
        std::vector<DohReply> out;
        for (auto& r : *replies)
            out.push_back(r.value_or(DohReply{DohReply::Kind::failed, 0, {}, QStringLiteral("no reply")}));
        return out;
    }

    static test::ThrowawayCa* _ca;
};

test::ThrowawayCa* DohClientHttp2::_ca = nullptr;

struct H2Case {
    const char* name;
    std::function<void(H2Server&)> setUp;
    int queries;
    int answered;        // replies of status 200 carrying their query back
    const char* failure; // in the text of every other reply
    int connections;     // the server saw exactly this many (0: any)
    std::function<void(const H2Server&)> check = [](const H2Server&) {};
};

void PrintTo(const H2Case& c, std::ostream* os) {
    *os << c.name;
}

class DohClientHttp2Cases : public DohClientHttp2, public ::testing::WithParamInterface<H2Case> {};

TEST_P(DohClientHttp2Cases, Burst) {
    const H2Case& c = GetParam();
    H2Server server(*_ca);
    c.setUp(server);
    server.configure();
    auto client = makeHttpsDohClient(endpoint(server));
    const std::vector<DohReply> replies = burst(*client, c.queries);
    int answered = 0;
    for (int i = 0; i < c.queries; ++i) {
        const DohReply& r = replies[i];
        if (r.kind == DohReply::Kind::answered && r.body == "q" + QByteArray::number(i)) {
            ++answered;
            continue;
        }
        EXPECT_TRUE(c.failure && r.error.contains(QLatin1String(c.failure)))
            << c.name << ": reply " << i << " kind " << int(r.kind) << " " << r.error.toStdString();
    }
    EXPECT_EQ(answered, c.answered) << c.name;
    if (c.connections) {
        EXPECT_EQ(server.connections, c.connections) << c.name;
    }
    c.check(server);
    EXPECT_EQ(server.splitRequests, 0) << c.name; // one write a query
    EXPECT_TRUE(client->idle());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DohClientHttp2Cases,
    ::testing::Values(
        H2Case{"many queries share one connection", [](H2Server& s) { s.answerTogether = 50; }, 50, 50,
               nullptr, 1},
        H2Case{"goaway mid-burst",
               [](H2Server& s) {
                   s.act = [](int n, int conn) { return conn == 1 && n == 3 ? Act::goaway : Act::answer; };
               },
               20, 20, nullptr, 2},
        H2Case{"refused streams go out again",
               [](H2Server& s) {
                   s.act = [](int n, int) { return n % 3 == 0 && n < 12 ? Act::refuse : Act::answer; };
               },
               10, 10, nullptr, 0},
        H2Case{"a server refusing every stream",
               [](H2Server& s) { s.act = [](int, int) { return Act::refuse; }; }, 3, 0, "REFUSED_STREAM", 0},
        // Once the first connection's SETTINGS say 1, a connection being
        // made counts for one query: the rest open at once, past 8.
        H2Case{"a server limiting streams to 1", [](H2Server& s) { s.maxStreams = 1; }, 50, 50, nullptr, 0,
               [](const H2Server& s) {
                   EXPECT_EQ(s.maxOpenStreams, 1);
                   EXPECT_EQ(s.requests, 50); // none refused
                   EXPECT_GT(s.maxOpenConnections, 8);
                   EXPECT_LE(s.connections, 32);
               }},
        H2Case{"a stream reset fails its query alone",
               [](H2Server& s) { s.act = [](int n, int) { return n == 2 ? Act::reset : Act::answer; }; }, 5,
               4, "resolver reset the stream", 1},
        H2Case{"a body over the limit",
               [](H2Server& s) { s.act = [](int n, int) { return n == 1 ? Act::huge : Act::answer; }; }, 3, 2,
               "body too large", 1},
        H2Case{"a body past what a DNS message holds",
               [](H2Server& s) { s.act = [](int n, int) { return n == 1 ? Act::over64k : Act::answer; }; }, 3,
               2, "body too large", 1},
        H2Case{"a 200 that is an HTML page",
               [](H2Server& s) { s.act = [](int n, int) { return n == 1 ? Act::html : Act::answer; }; }, 3, 2,
               "content type \"text/html\", not a DNS message", 1},
        H2Case{"a 200 without a content type",
               [](H2Server& s) { s.act = [](int n, int) { return n == 1 ? Act::untyped : Act::answer; }; }, 3,
               2, "without a content type", 1},
        // The huge block goes out before the three answers held with it, and
        // nghttp2 ends the session on it: none of the four had an answer
        // head yet, so all go out again on a second connection.
        H2Case{"a header block past nghttp2's limit among others in flight",
               [](H2Server& s) {
                   s.answerTogether = 4;
                   s.togetherOnTheFirstOnly = true;
                   s.act = [](int n, int) { return n == 2 ? Act::hugeHead : Act::answer; };
               },
               4, 4, nullptr, 2},
        H2Case{"http/1.1 chosen by the server",
               [](H2Server& s) {
                   s.alpn = {"http/1.1"};
                   s.speaksHttp1 = true;
               },
               3, 3, nullptr, 0},
        H2Case{"no ALPN, HTTP/1.1 spoken",
               [](H2Server& s) {
                   s.alpn = {};
                   s.speaksHttp1 = true;
               },
               3, 3, nullptr, 0},
        H2Case{"no ALPN, HTTP/2 only", [](H2Server& s) { s.alpn = {}; }, 1, 0, "may speak HTTP/2 only", 0}),
    test::CaseName{});

// A server whose streams start with no window answers each request from its
// HEADERS, before the body could be sent, then opens the window. The answer
// ends the exchange; the body nghttp2 still holds stays valid until the
// stream closes, and the stream is reset rather than sent.
TEST_F(DohClientHttp2, AnAnswerBeforeTheRequestBodyEndsTheStreamCleanly) {
    H2Server server(*_ca);
    server.initialWindow = 0;
    server.answerEarly = true;
    server.configure();
    auto client = makeHttpsDohClient(endpoint(server));
    const std::vector<DohReply> replies = burst(*client, 200);
    for (const DohReply& r : replies) {
        EXPECT_EQ(r.kind, DohReply::Kind::answered) << r.error.toStdString();
        EXPECT_TRUE(r.body.isEmpty()); // the server answered before it had the body
    }
    EXPECT_EQ(server.requests, 200);
    ASSERT_TRUE(spinUntil([&] { return server.resetsReceived == 200; })) << server.resetsReceived;
    EXPECT_EQ(server.dataAfterAnswer, 0);
    EXPECT_TRUE(client->idle());
    // The connections serve on.
    server.answerEarly = false;
    server.initialWindow = 65535;
    const DohReply after = await(postAsync(*client, "after"));
    EXPECT_EQ(after.kind, DohReply::Kind::answered) << after.error.toStdString();
}

// A GOAWAY that takes nothing more: the next connection is made at once, not
// when the next query comes.
TEST_F(DohClientHttp2, AGoawayStartsTheNextConnectionAtOnce) {
    H2Server server(*_ca);
    server.act = [](int n, int) { return n == 0 ? Act::thenGoaway : Act::answer; };
    server.configure();
    auto client = makeHttpsDohClient(endpoint(server));
    ASSERT_EQ(await(postAsync(*client, "a")).kind, DohReply::Kind::answered);
    ASSERT_TRUE(spinUntil([&] { return server.connections == 2; }));
    const DohReply r = await(postAsync(*client, "b"));
    EXPECT_EQ(r.kind, DohReply::Kind::answered) << r.error.toStdString();
    EXPECT_EQ(server.requestConnection.last(), 2);
    EXPECT_EQ(server.connections, 2);
}

// The extra connections for a one-stream server close once idle; the first
// eight stay.
TEST_F(DohClientHttp2, ExtraConnectionsForAOneStreamServerCloseWhenIdle) {
    H2Server server(*_ca);
    server.maxStreams = 1;
    server.configure();
    DohEndpoint ep = endpoint(server);
    ep.extraIdleWait = 100ms;
    auto client = makeHttpsDohClient(ep);
    for (const DohReply& r : burst(*client, 40))
        EXPECT_EQ(r.kind, DohReply::Kind::answered) << r.error.toStdString();
    EXPECT_GT(server.maxOpenConnections, 8);
    EXPECT_TRUE(spinUntil([&] { return server.openConnections == 8; })) << server.openConnections;
}

TEST_F(DohClientHttp2, AWarmConnectionCarriesABurstAsConcurrentStreams) {
    H2Server server(*_ca);
    server.configure();
    auto client = makeHttpsDohClient(endpoint(server));
    ASSERT_EQ(await(postAsync(*client, "warm")).kind, DohReply::Kind::answered);
    server.answerTogether = 50;
    for (const DohReply& r : burst(*client, 50))
        EXPECT_EQ(r.kind, DohReply::Kind::answered) << r.error.toStdString();
    EXPECT_EQ(server.connections, 1);
}

// The path under a kept-alive connection died: the burst on it goes out once
// more on a fresh connection, and the silent one takes no new query.
TEST_F(DohClientHttp2, ABurstOnASilentReusedConnectionIsAnswered) {
    for (bool http1 : {true, false}) {
        SCOPED_TRACE(http1 ? "HTTP/1.1" : "HTTP/2");
        H2Server server(*_ca);
        if (http1) {
            server.alpn = {"http/1.1"};
            server.speaksHttp1 = true;
        }
        server.configure();
        auto client = makeHttpsDohClient(endpoint(server));
        ASSERT_EQ(await(postAsync(*client, "warm")).kind, DohReply::Kind::answered);
        server.freezeOpenConnections();
        const int before = server.connections;
        int i = 0;
        for (const DohReply& r : burst(*client, 20)) {
            EXPECT_EQ(r.kind, DohReply::Kind::answered) << r.error.toStdString();
            EXPECT_EQ(r.body, "q" + QByteArray::number(i++));
        }
        const int after = server.connections;
        EXPECT_GT(after, before);
        EXPECT_EQ(await(postAsync(*client, "later")).kind, DohReply::Kind::answered);
        EXPECT_EQ(server.requestConnection.last() > 1, true);
    }
}

// A stream the server never answers on a connection that is alive: the
// query is answered through the hedge, and the connection, which answers the
// PING sent with the hedge, takes queries again.
TEST_F(DohClientHttp2, ASilentStreamOnALiveConnectionIsHedgedAndTheConnectionServesAgain) {
    H2Server server(*_ca);
    server.act = [](int n, int) { return n == 1 ? Act::silent : Act::answer; };
    server.configure();
    auto client = makeHttpsDohClient(endpoint(server));
    ASSERT_EQ(await(postAsync(*client, "warm")).kind, DohReply::Kind::answered);
    const DohReply r = await(postAsync(*client, "slow"));
    EXPECT_EQ(r.kind, DohReply::Kind::answered) << r.error.toStdString();
    EXPECT_EQ(r.body, "slow");
    EXPECT_EQ(server.connections, 2);
    ASSERT_TRUE(spinUntil([&] { return server.pings >= 1; }));
    bool backOnTheFirst = false;
    for (int i = 0; i < 200 && !backOnTheFirst; ++i) {
        ASSERT_EQ(await(postAsync(*client, "later")).kind, DohReply::Kind::answered);
        backOnTheFirst = server.requestConnection.last() == 1;
    }
    EXPECT_TRUE(backOnTheFirst);
}

TEST_F(DohClientHttp2, ALongIdleConnectionIsCheckedWithAPingAsItIsReused) {
    H2Server server(*_ca);
    server.configure();
    DohEndpoint ep = endpoint(server);
    ep.pingAfterIdle = 0ms;
    auto client = makeHttpsDohClient(ep);
    ASSERT_EQ(await(postAsync(*client, "a")).kind, DohReply::Kind::answered);
    EXPECT_EQ(server.pings, 0);
    ASSERT_EQ(await(postAsync(*client, "b")).kind, DohReply::Kind::answered);
    EXPECT_EQ(server.pings, 1);
    EXPECT_EQ(server.connections, 1);
}

TEST_F(DohClientHttp2, AConnectivityChangeDropsIdleConnections) {
    H2Server server(*_ca);
    server.configure();
    auto client = makeHttpsDohClient(endpoint(server));
    ASSERT_EQ(await(postAsync(*client, "a")).kind, DohReply::Kind::answered);
    ASSERT_EQ(server.openConnections, 1);
    NetworkChanges::report();
    ASSERT_TRUE(spinUntil([&] { return server.openConnections == 0; }));
    ASSERT_EQ(await(postAsync(*client, "b")).kind, DohReply::Kind::answered);
    EXPECT_EQ(server.connections, 2);
}

// Answers that come in one read while the first one's `done` destroys the
// client: every `done` still runs exactly once.
TEST_F(DohClientHttp2, DestroyedByADoneAmongAnswersOfOneRead) {
    H2Server server(*_ca);
    server.configure();
    auto client = makeHttpsDohClient(endpoint(server));
    ASSERT_EQ(await(postAsync(*client, "warm")).kind, DohReply::Kind::answered);
    server.answerTogether = 5;
    std::vector<int> calls(5, 0);
    for (int i = 0; i < 5; ++i)
        client->post("q" + QByteArray::number(i), [&, i](DohReply) {
            ++calls[i];
            client.reset();
        });
    ASSERT_TRUE(spinUntil([&] { return std::count(calls.begin(), calls.end(), 1) == 5; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, std::vector<int>(5, 1));
}

// The TLS stream of a fresh connection breaks under three queries whose
// answers had not begun (the bytes that carry them are damaged): they go out
// again on a new connection rather than fail.
TEST_F(DohClientHttp2, QueriesOnAConnectionWhoseTlsBreaksGoOutAgain) {
    H2Server server(*_ca);
    server.configure();
    DamagingRelay relay(server.port());
    server.answerTogether = 3;
    server.togetherOnTheFirstOnly = true;
    server.act = [&relay](int n, int conn) {
        relay.damageNext = relay.damageNext || (conn == 1 && n == 2);
        return Act::answer;
    };
    auto client = makeHttpsDohClient(endpoint(relay.port()));
    int i = 0;
    for (const DohReply& r : burst(*client, 3)) {
        EXPECT_EQ(r.kind, DohReply::Kind::answered) << r.error.toStdString();
        EXPECT_EQ(r.body, "q" + QByteArray::number(i++));
    }
    EXPECT_FALSE(relay.damageNext);
    EXPECT_EQ(server.connections, 2);
}

TEST_F(DohClientHttp2, AStatusOtherThan200IsAnAnswer) {
    H2Server server(*_ca);
    server.act = [](int, int) { return Act::status403; };
    server.configure();
    auto client = makeHttpsDohClient(endpoint(server));
    const DohReply r = await(postAsync(*client, "a"));
    EXPECT_EQ(r.kind, DohReply::Kind::httpStatus);
    EXPECT_EQ(r.status, 403);
}

} // namespace

// A TLS server (openssl's own) that accepts neither protocol and ends the
// handshake with the "no application protocol" alert.
TEST_F(DohClientHttp2, AServerSpeakingNeitherProtocolFailsWithAClearText) {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    QProcess server;
    server.start("openssl", {"s_server", "-accept", "127.0.0.1:" + QString::number(port), "-cert",
                             _ca->path("doh.pem"), "-key", _ca->path("doh.key"), "-alpn", "dot", "-www"});
    ASSERT_TRUE(server.waitForStarted());
    ASSERT_TRUE(listening(port));
    auto client = makeHttpsDohClient(endpoint(port));
    const DohReply r = await(postAsync(*client, "q"));
    EXPECT_EQ(r.kind, DohReply::Kind::failed);
    EXPECT_TRUE(r.error.contains(QLatin1String("speaks neither HTTP/2 nor HTTP/1.1")))
        << r.error.toStdString();
    server.kill();
    server.waitForFinished();
}

// A real DoH server that speaks HTTP/2 only: unbound, answering from a local
// zone on a port of its own.
TEST_F(DohClientHttp2, RealUnboundAnswersABurstOverHttp2) {
    const QString unbound = QStandardPaths::findExecutable("unbound", {"/usr/sbin", "/usr/local/sbin"});
    if (unbound.isEmpty())
        GTEST_SKIP() << "unbound is not installed";
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    QFile conf(_ca->path("unbound.conf"));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write(QStringLiteral("server:\n  interface: 127.0.0.1@%1\n  https-port: %1\n  port: %1\n"
                              "  tls-service-key: \"%2\"\n  tls-service-pem: \"%3\"\n"
                              "  http-endpoint: \"/dns-query\"\n  do-daemonize: no\n  use-syslog: no\n"
                              "  username: \"\"\n  chroot: \"\"\n  directory: \"%4\"\n  pidfile: \"\"\n"
                              "  do-udp: no\n  access-control: 127.0.0.0/8 allow\n"
                              "  local-zone: \"test.\" static\n  local-data: \"a.test. A 192.0.2.1\"\n"
                              "  module-config: \"iterator\"\n")
                   .arg(port)
                   .arg(_ca->path("doh.key"), _ca->path("doh.pem"), _ca->dir())
                   .toUtf8());
    conf.close();
    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(unbound, {"-d", "-c", conf.fileName()});
    ASSERT_TRUE(server.waitForStarted());
    ASSERT_TRUE(listening(port));
    auto client = makeHttpsDohClient(endpoint(port));
    auto query = [](quint16 id, const char* name) {
        QByteArray q;
        q.append(char(id >> 8))
            .append(char(id & 0xff))
            .append("\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00", 10);
        for (const QByteArray& label : QByteArray(name).split('.'))
            q.append(char(label.size())).append(label);
        q.append("\x00\x00\x01\x00\x01", 5);
        return q;
    };
    auto replies = std::make_shared<std::vector<std::optional<DohReply>>>(20);
    for (int i = 0; i < 20; ++i)
        client->post(query(quint16(i + 1), i % 2 ? "a.test" : "nx.test"),
                     [replies, i](DohReply r) { (*replies)[i] = std::move(r); });
    ASSERT_TRUE(spinUntil(
        [&] {
            return std::all_of(replies->begin(), replies->end(), [](const auto& r) { return r.has_value(); });
        },
        20s));
    for (int i = 0; i < 20; ++i) {
        const DohReply& r = *(*replies)[i];
        ASSERT_EQ(r.kind, DohReply::Kind::answered) << i << " " << r.error.toStdString();
        ASSERT_GE(r.body.size(), 12);
        EXPECT_EQ(quint8(r.body[1]), i + 1);                     // the id came back
        EXPECT_EQ(quint8(r.body[3]) & 0x0f, i % 2 ? 0 : 3) << i; // NOERROR or NXDOMAIN
    }
    server.terminate();
    server.waitForFinished();
}
