#include "app/features/dns/http1_response.h"

#include <algorithm>

namespace quelbor::http1 {
namespace {

QByteArrayView headTrim(QByteArrayView v) {
    qsizetype b = 0, e = v.size();
    while (b < e && (v[b] == ' ' || v[b] == '\t' || v[b] == '\r'))
        ++b;
    while (e > b && (v[e - 1] == ' ' || v[e - 1] == '\t' || v[e - 1] == '\r'))
        --e;
    return v.sliced(b, e - b);
}

char headLower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// `lower` is lower case.
bool headIs(QByteArrayView v, QByteArrayView lower) {
    if (v.size() != lower.size())
        return false;
    for (qsizetype i = 0; i < v.size(); ++i)
        if (headLower(v[i]) != lower[i])
            return false;
    return true;
}

bool headEndsWith(QByteArrayView v, QByteArrayView lower) {
    return v.size() >= lower.size() && headIs(v.last(lower.size()), lower);
}

// Decimal digits only, at most `maxDigits`; -1 otherwise.
qint64 headDecimal(QByteArrayView v, qsizetype maxDigits) {
    if (v.isEmpty() || v.size() > maxDigits)
        return -1;
    qint64 n = 0;
    for (char c : v) {
        if (c < '0' || c > '9')
            return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

// Hexadecimal digits only, at most `maxDigits`; -1 otherwise.
qint64 headHex(QByteArrayView v, qsizetype maxDigits) {
    if (v.isEmpty() || v.size() > maxDigits)
        return -1;
    qint64 n = 0;
    for (char c : v) {
        const char l = headLower(c);
        if (l >= '0' && l <= '9')
            n = n * 16 + (l - '0');
        else if (l >= 'a' && l <= 'f')
            n = n * 16 + (l - 'a' + 10);
        else
            return -1;
    }
    return n;
}

} // namespace

ResponseParser::Result ResponseParser::feed(QByteArray& in) {
    // Moves what has come of the current body part into the body: true once
    // the whole part is in.
    const auto takeRemaining = [&] {
        const qsizetype n = std::min<qsizetype>(_remaining, in.size());
        body.append(in.constData(), n);
        in.remove(0, n);
        _remaining -= n;
        return _remaining == 0;
    };
    for (;;) {
        switch (_phase) {
        case Phase::head: {
            const qsizetype end = in.indexOf("\r\n\r\n");
            if (end < 0)
                return in.size() > maxHeadBytes ? fail("response head too long") : Result::needMore;
            const Result r = parseHead(QByteArrayView(in.constData(), end));
            in.remove(0, end + 4);
            if (r == Result::error)
                return r;
            continue;
        }
        case Phase::fixedBody:
            if (!takeRemaining())
                return Result::needMore;
            _phase = Phase::done;
            continue;
        case Phase::chunkSize: {
            const qsizetype end = in.indexOf("\r\n");
            if (end < 0)
                return in.size() > 1024 ? fail("chunk size line too long") : Result::needMore;
            QByteArrayView line(in.constData(), end);
            if (qsizetype semi = line.indexOf(';'); semi >= 0)
                line.truncate(semi);
            const qint64 size = headHex(headTrim(line), 8);
            in.remove(0, end + 2);
            if (size < 0)
                return fail("bad chunk size");
            if (size == 0) {
                _phase = Phase::trailers;
                continue;
            }
            if (body.size() + size > maxBodyBytes)
                return fail("body too large");
            _remaining = size;
            _phase = Phase::chunkData;
            continue;
        }
        case Phase::chunkData:
            if (!takeRemaining())
                return Result::needMore;
            _phase = Phase::chunkEnd;
            continue;
        case Phase::chunkEnd:
            if (in.size() < 2)
                return Result::needMore;
            if (in[0] != '\r' || in[1] != '\n')
                return fail("chunk not terminated");
            in.remove(0, 2);
            _phase = Phase::chunkSize;
            continue;
        case Phase::trailers: {
            const qsizetype end = in.indexOf("\r\n");
            if (end < 0)
                return in.size() > maxHeadBytes ? fail("trailers too long") : Result::needMore;
            in.remove(0, end + 2);
            if (end == 0)
                _phase = Phase::done;
            continue;
        }
        case Phase::untilClose:
            body.append(in);
            in.clear();
            return body.size() > maxBodyBytes ? fail("body too large") : Result::needMore;
        case Phase::done:
            return Result::complete;
        case Phase::failed:
            return Result::error;
        }
    }
}

ResponseParser::Result ResponseParser::finishAtClose() {
    if (_phase == Phase::untilClose) {
        _phase = Phase::done;
        return Result::complete;
    }
    return _phase == Phase::done ? Result::complete : Result::error;
}

ResponseParser::Result ResponseParser::fail(const char* why) {
    error = QString::fromLatin1(why);
    _phase = Phase::failed;
    return Result::error;
}

ResponseParser::Result ResponseParser::parseHead(QByteArrayView head) {
    qsizetype lineEnd = head.indexOf('\n');
    if (lineEnd < 0)
        lineEnd = head.size();
    const QByteArrayView statusLine = headTrim(head.first(lineEnd));
    // "HTTP/1.1 200 OK"
    if (!statusLine.startsWith("HTTP/1.") || statusLine.size() < 12 || statusLine[8] != ' ')
        return fail("bad status line");
    const bool http10 = statusLine[7] == '0';
    status = int(headDecimal(statusLine.sliced(9, 3), 3));
    if (status < 100 || (statusLine.size() > 12 && statusLine[12] != ' '))
        return fail("bad status line");
    if (status >= 100 && status < 200) {
        if (status == 101)
            return fail("unexpected protocol switch");
        status = 0; // interim response; the real head follows
        return Result::needMore;
    }
    _headSeen = true;
    qint64 contentLength = -1;
    bool chunked = false, close = false, keepAliveToken = false;
    for (qsizetype at = lineEnd + 1; at <= head.size();) {
        qsizetype next = head.indexOf('\n', at);
        if (next < 0)
            next = head.size();
        const QByteArrayView line = head.sliced(at, next - at);
        at = next + 1;
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            return fail("bad header line");
        const QByteArrayView name = headTrim(line.first(colon));
        const QByteArrayView value = headTrim(line.sliced(colon + 1));
        if (headIs(name, "content-length")) {
            const qint64 n = headDecimal(value, 10);
            if (n < 0 || (contentLength >= 0 && n != contentLength))
                return fail("bad content-length");
            contentLength = n;
        } else if (headIs(name, "content-type")) {
            contentType = value.toByteArray();
        } else if (headIs(name, "transfer-encoding")) {
            chunked = headEndsWith(value, "chunked");
            if (!chunked)
                return fail("unsupported transfer-encoding");
        } else if (headIs(name, "connection")) {
            for (qsizetype t = 0; t <= value.size();) {
                qsizetype comma = value.indexOf(',', t);
                if (comma < 0)
                    comma = value.size();
                const QByteArrayView token = headTrim(value.sliced(t, comma - t));
                close = close || headIs(token, "close");
                keepAliveToken = keepAliveToken || headIs(token, "keep-alive");
                t = comma + 1;
            }
        }
    }
    keepAlive = http10 ? keepAliveToken && !close : !close;
    if (status == 204 || status == 304) {
        _phase = Phase::done;
    } else if (chunked) {
        _phase = Phase::chunkSize;
    } else if (contentLength >= 0) {
        if (contentLength > maxBodyBytes)
            return fail("body too large");
        _remaining = contentLength;
        _phase = contentLength == 0 ? Phase::done : Phase::fixedBody;
        body.reserve(contentLength); // one array for the answer, however it arrives
    } else {
        _phase = Phase::untilClose;
        keepAlive = false;
    }
    return Result::needMore;
}

} // namespace quelbor::http1
