#pragma once
// The incremental reader of one HTTP/1.x response of the DoH client: the head
// is read in place (views into the received bytes, no list of lines and no
// lower-cased copies), bodies by content-length, chunked or until close.

#include <QByteArray>
#include <QString>

namespace quelbor::http1 {

inline constexpr qsizetype maxHeadBytes = 16 * 1024;
// The most a DNS message holds: the answers read here are no longer.
inline constexpr qsizetype maxBodyBytes = 65535;

class ResponseParser {
public:
    enum class Result { needMore, complete, error };

    void reset() { *this = ResponseParser(); }

    // Consumes what `in` holds of this response; bytes after it stay in `in`.
    Result feed(QByteArray& in);

    // The peer closed the connection: only a close-delimited body ends well.
    Result finishAtClose();

    bool headSeen() const { return _headSeen; }

    int status = 0;
    bool keepAlive = false;
    QByteArray contentType; // as the head gave it, empty without one
    QByteArray body;
    QString error;

private:
    enum class Phase { head, fixedBody, chunkSize, chunkData, chunkEnd, trailers, untilClose, done, failed };

    Result fail(const char* why);
    Result parseHead(QByteArrayView head);

    Phase _phase = Phase::head;
    qint64 _remaining = 0;
    bool _headSeen = false;
};

} // namespace quelbor::http1
