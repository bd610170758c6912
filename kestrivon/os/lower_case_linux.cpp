/*
 * Lowers a UTF-8 name one code point at a time: lowerName has decode read at the current position,
 * maps the value, and lets encode append it. decode moves the position itself, by at least one
 * byte even on bad input, so the walk ends. The locale is made on the first call and shared by
 * later ones.
 */
#include "kestrivon/os/lower_case.h"

#include <locale.h>
#include <wctype.h>

#include <cstdint>

namespace kestrivon {

namespace {

// One code point at s[at], or -1 (and one byte) when the bytes there are not
// valid UTF-8.
long decode(std::string_view s, std::size_t& at) {
    auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char c = b(at);
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || at + std::size_t(len) > s.size()) {
        ++at;
        return -1;
    }
    // The mask strips the length bits from the lead byte: for C3 89, len is 2, 0xC3 & 0x1F is 3,
    // and 3 << 6 | 9 gives 0xC9.
    long cp = len == 1 ? c : c & (0x7f >> len);
    for (int i = 1; i < len; ++i) {
        unsigned char d = b(at + std::size_t(i));
        if ((d >> 6) != 2) {
            ++at;
            return -1;
        }
        cp = cp << 6 | (d & 0x3f);
    }
    static const long least[] = {0, 0, 0x80, 0x800, 0x10000};
    // Rejects overlong forms (C0 80 would give 0, below the 0x80 that two bytes need), surrogates
    // and values past Unicode's end.
    if (cp < least[len] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) {
        ++at;
        return -1;
    }
    at += std::size_t(len);
    return cp;
}

void encode(std::string& out, long cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xc0 | cp >> 6);
        out += char(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
        out += char(0xe0 | cp >> 12);
        out += char(0x80 | (cp >> 6 & 0x3f));
        out += char(0x80 | (cp & 0x3f));
    } else {
        out += char(0xf0 | cp >> 18);
        out += char(0x80 | (cp >> 12 & 0x3f));
        out += char(0x80 | (cp >> 6 & 0x3f));
        out += char(0x80 | (cp & 0x3f));
    }
}

} // namespace

std::string lowerName(std::string_view s) {
    // Made once and kept for the process: a locale object has no destructor
    // to run at exit.
    static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
    std::string out;
    out.reserve(s.size());
    for (std::size_t at = 0; at < s.size();) {
        std::size_t from = at;
        long cp = decode(s, at);
        if (cp < 0) {
            char c = s[from];
            out += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
            continue;
        }
        // ASCII is mapped by hand, so it works even when newlocale failed; other letters then keep
        // their case.
        if (cp >= 'A' && cp <= 'Z')
            cp += 'a' - 'A';
        else if (cp >= 0x80 && loc)
            cp = long(towlower_l(wint_t(cp), loc));
        encode(out, cp);
    }
    return out;
}

} // namespace kestrivon
