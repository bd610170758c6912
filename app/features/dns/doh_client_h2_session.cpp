#include "app/features/dns/doh_client_h2_session.h"

#include <nghttp2/nghttp2.h>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace quelbor::doh {

static H2Event h2Event(H2Event::Kind kind, int32_t stream) {
    H2Event e;
    e.kind = kind;
    e.stream = stream;
    return e;
}

struct H2Session::Stream {
    QByteArray message; // the request body
    qsizetype sent = 0; // of it, handed to the session
    int status = 0;     // of the header block being read
    bool headSeen = false;
    bool done = false; // its last event was given (or the owner cancelled it)
    QByteArray contentType;
    qint64 contentLength = -1; // of the final head, when it gave one
    QByteArray body;
};

struct H2Callbacks {
    static H2Session::Stream* stream(H2Session& s, int32_t id) {
        const auto it = s._streams.find(id);
        return it == s._streams.end() || it->second->done ? nullptr : it->second.get();
    }

    static int onHeader(nghttp2_session*, const nghttp2_frame* frame, const uint8_t* name, size_t nameLength,
                        const uint8_t* value, size_t valueLength, uint8_t, void* self) {
        auto& s = *static_cast<H2Session*>(self);
        if (frame->hd.type != NGHTTP2_HEADERS)
            return 0;
        H2Session::Stream* st = stream(s, frame->hd.stream_id);
        if (!st || st->headSeen)
            return 0; // trailers
        const auto is = [&](const char* n) {
            return nameLength == std::strlen(n) && std::memcmp(name, n, nameLength) == 0;
        };
        if (is(":status")) {
            // :status comes first in every block (nghttp2 checks it): a new
            // block, an interim one or the final one.
            int status = 0;
            const auto [end, ec] =
                std::from_chars(reinterpret_cast<const char*>(value),
                                reinterpret_cast<const char*>(value) + valueLength, status);
            st->status = ec == std::errc() ? status : 0;
            st->contentType.clear();
        } else if (is("content-type")) {
            st->contentType = QByteArray(reinterpret_cast<const char*>(value), qsizetype(valueLength));
        } else if (is("content-length")) {
            // nghttp2 has checked it is a number and that DATA keeps to it.
            qint64 n = -1;
            const auto [end, ec] = std::from_chars(reinterpret_cast<const char*>(value),
                                                   reinterpret_cast<const char*>(value) + valueLength, n);
            st->contentLength = ec == std::errc() ? n : -1;
        }
        return 0;
    }

    static int onFrame(nghttp2_session*, const nghttp2_frame* frame, void* self) {
        auto& s = *static_cast<H2Session*>(self);
        switch (frame->hd.type) {
        case NGHTTP2_SETTINGS:
            if (!(frame->hd.flags & NGHTTP2_FLAG_ACK))
                s._events.push_back(h2Event(H2Event::Kind::settings, 0));
            return 0;
        case NGHTTP2_PING:
            if (frame->hd.flags & NGHTTP2_FLAG_ACK)
                s._events.push_back(h2Event(H2Event::Kind::pingAck, 0));
            return 0;
        case NGHTTP2_GOAWAY: {
            s._events.push_back(h2Event(H2Event::Kind::goaway, frame->goaway.last_stream_id));
            return 0;
        }
        case NGHTTP2_HEADERS:
        case NGHTTP2_DATA:
            break;
        default:
            return 0;
        }
        const int32_t id = frame->hd.stream_id;
        H2Session::Stream* st = stream(s, id);
        if (!st)
            return 0;
        if (frame->hd.type == NGHTTP2_HEADERS && !st->headSeen && st->status >= 200) {
            if (st->contentLength > maxAnswerBytes) {
                s.tooLarge(id, *st);
                return 0;
            }
            st->headSeen = true;
            H2Event e = h2Event(H2Event::Kind::head, id);
            e.status = st->status;
            s._events.push_back(std::move(e));
        }
        if ((frame->hd.flags & NGHTTP2_FLAG_END_STREAM) && st->headSeen)
            s.finish(id, *st);
        return 0;
    }

    static int onData(nghttp2_session*, uint8_t, int32_t id, const uint8_t* data, size_t length, void* self) {
        auto& s = *static_cast<H2Session*>(self);
        H2Session::Stream* st = stream(s, id);
        if (!st)
            return 0;
        if (st->body.size() + qsizetype(length) > maxAnswerBytes) {
            s.tooLarge(id, *st);
            return 0;
        }
        st->body.append(reinterpret_cast<const char*>(data), qsizetype(length));
        return 0;
    }

    // The last call nghttp2 makes about a stream: its state goes now.
    static int onStreamClose(nghttp2_session*, int32_t id, uint32_t errorCode, void* self) {
        auto& s = *static_cast<H2Session*>(self);
        const auto it = s._streams.find(id);
        if (it == s._streams.end())
            return 0;
        if (!it->second->done) {
            H2Event e = h2Event(H2Event::Kind::closed, id);
            e.errorCode = errorCode;
            s._events.push_back(std::move(e));
        }
        s._streams.erase(it);
        return 0;
    }

    // What nghttp2 found wrong (it also ends the session itself on the
    // worst of it, with a GOAWAY, and no stream hears of that).
    static int onError(nghttp2_session*, int, const char* message, size_t length, void* self) {
        static_cast<H2Session*>(self)->_lastError = QString::fromLatin1(message, qsizetype(length));
        return 0;
    }

    // Our GOAWAY with an error says why nghttp2 ended the session.
    static int onFrameSent(nghttp2_session*, const nghttp2_frame* frame, void* self) {
        auto& s = *static_cast<H2Session*>(self);
        if (frame->hd.type == NGHTTP2_GOAWAY && frame->goaway.error_code != NGHTTP2_NO_ERROR &&
            s._lastError.isEmpty())
            s._lastError = QString::fromLatin1(nghttp2_http2_strerror(frame->goaway.error_code));
        return 0;
    }

    static ssize_t readBody(nghttp2_session*, int32_t, uint8_t* buf, size_t length, uint32_t* flags,
                            nghttp2_data_source* source, void*) {
        auto* st = static_cast<H2Session::Stream*>(source->ptr);
        const size_t n = std::min(length, size_t(st->message.size() - st->sent));
        if (n > 0)
            std::memcpy(buf, st->message.constData() + st->sent, n);
        st->sent += qsizetype(n);
        if (st->sent == st->message.size())
            *flags |= NGHTTP2_DATA_FLAG_EOF;
        return ssize_t(n);
    }
};

H2Session::H2Session() = default;

H2Session::~H2Session() {
    // No callback runs from here: the streams' state may go after it.
    if (_session)
        nghttp2_session_del(_session);
}

bool H2Session::start(QString* error) {
    nghttp2_session_callbacks* callbacks = nullptr;
    nghttp2_session_callbacks_new(&callbacks);
    nghttp2_session_callbacks_set_on_frame_recv_callback(callbacks, &H2Callbacks::onFrame);
    nghttp2_session_callbacks_set_on_header_callback(callbacks, &H2Callbacks::onHeader);
    nghttp2_session_callbacks_set_on_data_chunk_recv_callback(callbacks, &H2Callbacks::onData);
    nghttp2_session_callbacks_set_on_stream_close_callback(callbacks, &H2Callbacks::onStreamClose);
    nghttp2_session_callbacks_set_error_callback2(callbacks, &H2Callbacks::onError);
    nghttp2_session_callbacks_set_on_frame_send_callback(callbacks, &H2Callbacks::onFrameSent);
    const int rc = nghttp2_session_client_new(&_session, callbacks, this);
    nghttp2_session_callbacks_del(callbacks);
    if (rc != 0) {
        _session = nullptr;
        *error =
            QStringLiteral("HTTP/2 session could not start: ") + QString::fromLatin1(nghttp2_strerror(rc));
        return false;
    }
    const nghttp2_settings_entry settings[] = {
        {NGHTTP2_SETTINGS_ENABLE_PUSH, 0},
        {NGHTTP2_SETTINGS_MAX_CONCURRENT_STREAMS, 0}, // the server opens none
        // A stream's window holds a whole DNS message and no more: a server
        // cannot push more than that of an answer ahead of our reading it.
        {NGHTTP2_SETTINGS_INITIAL_WINDOW_SIZE, uint32_t(maxAnswerBytes)},
    };
    nghttp2_submit_settings(_session, NGHTTP2_FLAG_NONE, settings, std::size(settings));
    // Room for many answers at once on the connection as a whole.
    nghttp2_session_set_local_window_size(_session, NGHTTP2_FLAG_NONE, 0, 16 << 20);
    return true;
}

int32_t H2Session::submit(const QByteArray& authority, const QByteArray& path, const QByteArray& message) {
    auto st = std::make_unique<Stream>();
    st->message = message;
    char length[24];
    const auto [end, ec] = std::to_chars(length, length + sizeof length, message.size());
    const auto header = [](const char* name, const char* value, size_t valueLength) {
        return nghttp2_nv{(uint8_t*)name, (uint8_t*)value, strlen(name), valueLength, NGHTTP2_NV_FLAG_NONE};
    };
    const nghttp2_nv headers[] = {
        header(":method", "POST", 4),
        header(":scheme", "https", 5),
        header(":authority", authority.constData(), size_t(authority.size())),
        header(":path", path.constData(), size_t(path.size())),
        header("content-type", "application/dns-message", 23),
        header("accept", "application/dns-message", 23),
        header("content-length", length, size_t(end - length)),
    };
    nghttp2_data_provider body;
    body.source.ptr = st.get();
    body.read_callback = &H2Callbacks::readBody;
    const int32_t id =
        nghttp2_submit_request(_session, nullptr, headers, std::size(headers), &body, st.get());
    if (id >= 0)
        _streams.emplace(id, std::move(st));
    return id;
}

// An answer that ended the stream before our body was all sent (a server may
// answer early): the rest is not wanted. nghttp2 keeps the stream, and with
// it our state, until the reset has gone out.
void H2Session::finish(int32_t id, Stream& s) {
    s.done = true;
    H2Event e = h2Event(H2Event::Kind::answer, id);
    e.status = s.status;
    e.contentType = std::move(s.contentType);
    e.body = std::move(s.body);
    _events.push_back(std::move(e));
    if (!nghttp2_session_get_stream_local_close(_session, id))
        nghttp2_submit_rst_stream(_session, NGHTTP2_FLAG_NONE, id, NGHTTP2_CANCEL);
}

void H2Session::tooLarge(int32_t id, Stream& s) {
    s.done = true;
    s.body = QByteArray();
    nghttp2_submit_rst_stream(_session, NGHTTP2_FLAG_NONE, id, NGHTTP2_CANCEL);
    H2Event e = h2Event(H2Event::Kind::closed, id);
    e.error = QStringLiteral("resolver sent a malformed HTTP response: body too large");
    _events.push_back(std::move(e));
}

void H2Session::cancel(int32_t stream) {
    const auto it = _streams.find(stream);
    if (it == _streams.end())
        return;
    it->second->done = true;
    it->second->body = QByteArray();
    nghttp2_submit_rst_stream(_session, NGHTTP2_FLAG_NONE, stream, NGHTTP2_CANCEL);
}

bool H2Session::ping() {
    return nghttp2_submit_ping(_session, NGHTTP2_FLAG_NONE, nullptr) == 0;
}

bool H2Session::receive(const char* data, qsizetype size, QString* error) {
    const ssize_t n =
        nghttp2_session_mem_recv(_session, reinterpret_cast<const uint8_t*>(data), size_t(size));
    if (n < 0) {
        *error = QStringLiteral("resolver sent a malformed HTTP/2 stream: ") +
                 QString::fromLatin1(nghttp2_strerror(int(n)));
        return false;
    }
    return true;
}

bool H2Session::send(QByteArray& out, QString* error) {
    for (;;) {
        const uint8_t* data = nullptr;
        const ssize_t n = nghttp2_session_mem_send(_session, &data);
        if (n < 0) {
            *error = QStringLiteral("HTTP/2 failure: ") + QString::fromLatin1(nghttp2_strerror(int(n)));
            return false;
        }
        if (n == 0)
            break;
        out.append(reinterpret_cast<const char*>(data), qsizetype(n));
    }
    // Ended by nghttp2 for what the server sent (our GOAWAY is in `out`)
    // while streams were open: none of them hears of it.
    if (!nghttp2_session_want_read(_session) && !nghttp2_session_want_write(_session) && !_streams.empty()) {
        *error = QStringLiteral("resolver sent a malformed HTTP/2 stream: ") +
                 (_lastError.isEmpty() ? QStringLiteral("the session was ended") : _lastError);
        return false;
    }
    return true;
}

std::vector<H2Event> H2Session::takeEvents() {
    std::vector<H2Event> events;
    events.swap(_events);
    return events;
}

uint32_t H2Session::peerMaxStreams() const {
    return nghttp2_session_get_remote_settings(_session, NGHTTP2_SETTINGS_MAX_CONCURRENT_STREAMS);
}

} // namespace quelbor::doh
