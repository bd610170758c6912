/*
 * Cuts a byte source into lines: bytes past a line feed stay in the buffer for the next call, and
 * a line longer than the buffer is gathered over several reads.
 */
#include "kestrivon/stdio.h"

#include <cstring>

namespace kestrivon {

Result<std::string> LineReader::readLine(std::string* tail) {
    std::string line;
    for (;;) {
        if (_at < _len) {
            auto* start = _buf + _at;
            auto* nl = static_cast<char*>(std::memchr(start, '\n', _len - _at));
            if (nl) {
                line.append(start, std::size_t(nl - start));
                // After reading "ab\ncd" the line feed is at 2 and _at becomes 3, so the next call
                // starts at c.
                _at = std::size_t(nl - _buf) + 1;
                return line;
            }
            line.append(start, _len - _at);
            _at = _len = 0;
        }
        auto n = _src(_buf, sizeof _buf);
        if (!n || *n == 0) {
            if (tail)
                *tail = std::move(line);
            return n ? Error("EOF") : n.error();
        }
        _at = 0;
        _len = *n;
    }
}

} // namespace kestrivon
