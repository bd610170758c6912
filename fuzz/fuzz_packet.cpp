// A packet from the adapter: the engine's parser, the direct path's view and
// (as a DNS answer) the destinations' reader.
#include <cstdint>
#include <span>

#include "kestrivon/config.h"
#include "kestrivon/direct/translator.h"
#include "kestrivon/learn.h"
#include "kestrivon/packet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> bytes(data, size);
    using namespace kestrivon;
    (void)Parse(bytes);
    if (auto v = PacketView::of(bytes); v && v->hasPorts)
        (void)v->tuple(bytes);
    Profile p;
    p.Key = "g";
    p.Domains = {"example.com"};
    p.Ranges = {"198.51.100.0/24"};
    Destinations d({p});
    for (auto& a : d.LearnAddrs(bytes))
        (void)d.Of(a);
    return 0;
}
