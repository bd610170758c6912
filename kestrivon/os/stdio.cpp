/*
 * Cuts a byte stream into lines. The unread bytes lie in _buf from _at to _len; readLine searches
 * them for a line feed, take moves them out, and _src is called again once they are used up. Bytes
 * after a line feed wait for the next call.
 */
#include "kestrivon/os/stdio.h"

#include <sodium.h>

#include <cstring>

namespace kestrivon {

LineReader::~LineReader() {
    sodium_memzero(_buf, sizeof _buf);
}

// Moves n buffered bytes into the line (unless it is already too long) and
// zeroes them in the buffer.
void LineReader::take(SecretText& line, std::size_t n, bool& overlong) {
    // With _maxLine 10 and 8 bytes held, 2 more fit but 3 drop the whole line; later pieces are
    // then just zeroed and passed over.
    if (!overlong && line.size() + n > _maxLine) {
        overlong = true;
        line.clear();
    }
    if (!overlong)
        line.append({_buf + _at, n});
    sodium_memzero(_buf + _at, n);
    _at += n;
}

Result<SecretText> LineReader::readLine(SecretText* tail) {
    SecretText line;
    bool overlong = false;
    for (;;) {
        if (_at < _len) {
            auto* start = _buf + _at;
            auto* nl = static_cast<char*>(std::memchr(start, '\n', _len - _at));
            if (nl) {
                take(line, std::size_t(nl - start), overlong);
                ++_at; // the line feed
                if (overlong)
                    return Error(ErrorCode::lineTooLong, "line too long");
                return line;
            }
            take(line, _len - _at, overlong);
            _at = _len = 0;
        }
        auto n = _src(_buf, sizeof _buf);
        if (!n || *n == 0) {
            // If the unfinished line was overlong, tail becomes empty and the end or read error is
            // returned, not lineTooLong.
            if (tail)
                *tail = std::move(line);
            return n ? Error(ErrorCode::endOfInput, "EOF") : n.error();
        }
        _at = 0;
        _len = *n;
    }
}

} // namespace kestrivon
