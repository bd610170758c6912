/*
 * Lowers a UTF-8 name by converting it to UTF-16, letting Windows map the case in place, and
 * converting back. Should either conversion report failure, asciiLower handles the original bytes
 * instead.
 */
#include "kestrivon/os/lower_case.h"

#include <windows.h>

#include <string>

namespace kestrivon {

namespace {
std::string asciiLower(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return r;
}
} // namespace

std::string lowerName(std::string_view s) {
    if (s.empty())
        return {};
    // MB_ERR_INVALID_CHARS makes one bad byte fail the call, so the whole name takes the ASCII
    // path and its other bytes survive; without the flag bad bytes would be replaced.
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), int(s.size()), nullptr, 0);
    if (n <= 0)
        return asciiLower(s);
    std::wstring w(std::size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), int(s.size()), w.data(), n);
    // The same mapping Windows uses for file names' case-insensitive match.
    CharLowerBuffW(w.data(), DWORD(w.size()));
    int m = WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
    if (m <= 0)
        return asciiLower(s);
    std::string out(std::size_t(m), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), out.data(), m, nullptr, nullptr);
    return out;
}

} // namespace kestrivon
