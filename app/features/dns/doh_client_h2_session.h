#pragma once
// The HTTP/2 side of one DoH connection: nghttp2's client session and the
// streams it carries, with no socket of its own. Bytes from the server go in
// through receive(), what the session has to send comes out of send(), and
// what happened to the streams comes out of takeEvents(): events are gathered
// while nghttp2 runs and handed over after it returned, so nothing the owner
// does runs inside one of nghttp2's callbacks.
//
// Who owns what: each stream's state (the request body being sent, the
// answer being read) belongs to the session from submit() until nghttp2
// reports the stream closed, or the session is deleted. nghttp2's data source
// and stream user data point at that state and at nothing of the owner's, so
// the owner may drop its side of an exchange at any time (after cancel()).

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

struct nghttp2_session;

namespace quelbor::doh {

// The most a DNS message holds: an answer body past it fails its exchange.
inline constexpr qsizetype maxAnswerBytes = 65535;

struct H2Event {
    enum class Kind {
        settings, // the server's SETTINGS (not an ACK)
        pingAck,
        goaway, // `stream`: the last stream the server took
        head,   // a final response head (status 200 to 599)
        answer, // the whole response: `status`, `contentType`, `body`
        closed, // the stream ended without a whole response: `errorCode`, or `error` when we ended it
    };
    Kind kind = Kind::closed;
    int32_t stream = 0;
    int status = 0;
    QByteArray contentType;
    QByteArray body;
    uint32_t errorCode = 0;
    QString error;
};

class H2Session {
public:
    H2Session();
    ~H2Session();
    H2Session(const H2Session&) = delete;
    H2Session& operator=(const H2Session&) = delete;

    // Makes the session and queues our SETTINGS; false with `error` if not.
    bool start(QString* error);
    // The request's stream id, or a negative nghttp2 code (stream ids used
    // up, or the session is going away).
    int32_t submit(const QByteArray& authority, const QByteArray& path, const QByteArray& message);
    // No more events for the stream; it is reset (CANCEL) unless closed.
    void cancel(int32_t stream);
    bool ping();
    // Bytes from the server; false, with `error`, when the connection is
    // beyond use (a malformed stream, a header block past nghttp2's limits).
    bool receive(const char* data, qsizetype size, QString* error);
    // Appends what is due to go out to `out`; false, with `error`, when
    // nghttp2 failed the session.
    bool send(QByteArray& out, QString* error);
    std::vector<H2Event> takeEvents();
    bool hasEvents() const { return !_events.empty(); }

    // The server's SETTINGS_MAX_CONCURRENT_STREAMS (nghttp2's default until they came).
    uint32_t peerMaxStreams() const;
    // Streams whose state the session still holds (closed ones are gone).
    size_t streams() const { return _streams.size(); }

private:
    struct Stream;
    void finish(int32_t id, Stream& s);
    void tooLarge(int32_t id, Stream& s);

    nghttp2_session* _session = nullptr;
    std::unordered_map<int32_t, std::unique_ptr<Stream>> _streams;
    std::vector<H2Event> _events;
    QString _lastError;
    friend struct H2Callbacks;
};

} // namespace quelbor::doh
