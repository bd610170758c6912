#include "app/features/dns/dns_wire.h"

namespace quelbor::dns_wire {

std::optional<int> readName(const QByteArray& m, int at, bool pointers, QByteArray* folded) {
    std::optional<int> end;
    int length = 0;
    for (int pos = at;;) {
        if (pos >= m.size())
            return std::nullopt;
        const uchar len = uchar(m[pos]);
        if ((len & 0xC0) == 0xC0) {
            if (!pointers || pos + 2 > m.size())
                return std::nullopt;
            const int target = ((len & 0x3F) << 8) | uchar(m[pos + 1]);
            if (target < headerSize || target >= pos)
                return std::nullopt;
            if (!end)
                end = pos + 2;
            pos = target;
            continue;
        }
        if (len & 0xC0)
            return std::nullopt;
        length += 1 + len;
        if (length > maxNameLength || pos + 1 + len > m.size())
            return std::nullopt;
        if (folded) {
            folded->append(char(len));
            for (int i = pos + 1; i < pos + 1 + len; ++i) {
                const char c = m[i];
                folded->append(c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c);
            }
        }
        if (len == 0)
            return end ? *end : pos + 1;
        pos += 1 + len;
    }
}

} // namespace quelbor::dns_wire
