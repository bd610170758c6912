// The address parsers; whatever parses prints back to a text that parses to
// the same value.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kestrivon/addr.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    using namespace kestrivon;
    if (auto a = ParseAddr(text); a && !(*ParseAddr(a->text()) == *a))
        std::abort();
    if (auto p = ParsePrefix(text)) {
        auto again = ParsePrefix(p->text());
        if (!again || !(*again == *p) || !p->masked().contains(p->addr))
            std::abort();
    }
    if (auto ap = ParseAddrPort(text)) {
        auto again = ParseAddrPort(ap->text());
        if (!again || !(again->addr == ap->addr) || again->port != ap->port || ap->port == 0)
            std::abort();
    }
    return 0;
}
