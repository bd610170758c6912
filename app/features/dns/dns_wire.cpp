#include "app/features/dns/dns_wire.h"

namespace quelbor::dns_wire {
namespace {

char folded(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// The length byte of the label that `pos` leads to, past any pointers.
int labelAt(const QByteArray& m, int pos) {
    while ((uchar(m[pos]) & 0xC0) == 0xC0)
        pos = ((uchar(m[pos]) & 0x3F) << 8) | uchar(m[pos + 1]);
    return pos;
}

} // namespace

std::optional<int> readName(const QByteArray& m, int at, bool pointers) {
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
        if (len == 0)
            return end ? *end : pos + 1;
        pos += 1 + len;
    }
}

bool sameName(const QByteArray& a, int at, const QByteArray& b, int bt) {
    for (;;) {
        at = labelAt(a, at);
        bt = labelAt(b, bt);
        const int len = uchar(a[at]);
        if (len != uchar(b[bt]))
            return false;
        for (int i = 1; i <= len; ++i)
            if (folded(a[at + i]) != folded(b[bt + i]))
                return false;
        if (len == 0)
            return true;
        at += 1 + len;
        bt += 1 + len;
    }
}

} // namespace quelbor::dns_wire
