/*
 * Builds byte-exact IP packets and DNS messages from readable arguments, so tests need no captured
 * data. Both builders turn address text into bytes through ip(), and multi-byte fields are written
 * high byte first. Checksums are left at zero, as are payload bytes.
 */
#include "kestrivon/packet_test_support.h"

#include <stdexcept>

namespace kestrivon::test {

// Throws on bad text, so a typo in a test's address stops that test instead of yielding a wrong
// packet.
Addr ip(const std::string& text) {
    auto a = ParseAddr(text);
    if (!a)
        throw std::runtime_error("bad test address " + text);
    return *a;
}

std::vector<std::uint8_t> packet(std::uint8_t proto, const std::string& src, std::uint16_t srcPort,
                                 const std::string& dst, std::uint16_t dstPort, std::size_t payload) {
    Addr s = ip(src), d = ip(dst);
    // Transport header size: 20 for TCP without options, 8 for UDP and for the ICMP echo header.
    std::size_t l4 = proto == 6 ? 20 : proto == 17 ? 8 : 8;
    std::vector<std::uint8_t> p;
    std::size_t hl = s.is4() ? 20 : 40;
    p.resize(hl + l4 + payload);
    std::size_t total = p.size();
    if (s.is4()) {
        // Version 4 and a header of five words, 20 bytes.
        p[0] = 0x45;
        p[2] = std::uint8_t(total >> 8), p[3] = std::uint8_t(total);
        p[8] = 64;
        p[9] = proto;
        std::copy(s.raw().begin(), s.raw().end(), p.begin() + 12);
        std::copy(d.raw().begin(), d.raw().end(), p.begin() + 16);
    } else {
        p[0] = 0x60;
        // IPv6 counts only what follows its 40-byte header, whereas the IPv4 field above covers
        // the whole packet.
        std::size_t pl = total - 40;
        p[4] = std::uint8_t(pl >> 8), p[5] = std::uint8_t(pl);
        p[6] = proto;
        p[7] = 64;
        std::copy(s.raw().begin(), s.raw().end(), p.begin() + 8);
        std::copy(d.raw().begin(), d.raw().end(), p.begin() + 24);
    }
    if (proto == 6 || proto == 17) {
        p[hl] = std::uint8_t(srcPort >> 8), p[hl + 1] = std::uint8_t(srcPort);
        p[hl + 2] = std::uint8_t(dstPort >> 8), p[hl + 3] = std::uint8_t(dstPort);
        if (proto == 17) {
            std::size_t ul = l4 + payload;
            p[hl + 4] = std::uint8_t(ul >> 8), p[hl + 5] = std::uint8_t(ul);
        } else {
            // TCP data offset: five words, 20 bytes, in the high nibble.
            p[hl + 12] = 0x50;
        }
    } else if (proto == 1) {
        p[hl] = 8; // echo request
    }
    return p;
}

namespace {
void put16(std::vector<std::uint8_t>& m, unsigned v) {
    m.push_back(std::uint8_t(v >> 8));
    m.push_back(std::uint8_t(v));
}
// Writes length-prefixed labels and a closing zero: "a.bc" becomes 1 a 2 b c 0. An empty name is
// the zero alone, and a trailing dot adds no empty label.
void putName(std::vector<std::uint8_t>& m, const std::string& name) {
    std::size_t at = 0;
    while (at < name.size()) {
        auto dot = name.find('.', at);
        if (dot == std::string::npos)
            dot = name.size();
        m.push_back(std::uint8_t(dot - at));
        m.insert(m.end(), name.begin() + std::ptrdiff_t(at), name.begin() + std::ptrdiff_t(dot));
        at = dot + 1;
    }
    m.push_back(0);
}
} // namespace

std::vector<std::uint8_t> dnsMessage(const std::string& qname, const std::vector<Answer>& answers,
                                     bool response, int rcode,
                                     const std::vector<std::string>& moreQuestions) {
    std::vector<std::uint8_t> m;
    put16(m, 0x1234);
    // The response code sits in the low four bits, so rcode is simply or-ed in.
    put16(m, (response ? 0x8180 : 0x0100) | unsigned(rcode));
    put16(m, unsigned(1 + moreQuestions.size()));
    put16(m, unsigned(answers.size()));
    // No authority and no additional records.
    put16(m, 0);
    put16(m, 0);
    putName(m, qname);
    // Each question is asked as type A, class IN, whatever types the answers have.
    put16(m, 1);
    put16(m, 1);
    for (auto& q : moreQuestions) {
        putName(m, q);
        put16(m, 1);
        put16(m, 1);
    }
    for (auto& a : answers) {
        // 0xc000 marks a pointer and 12 is its target: the header's six 16-bit fields take 12
        // bytes, so the first question starts there.
        put16(m, 0xc00c); // the first question's name
        put16(m, a.type);
        put16(m, 1);
        put16(m, a.ttl >> 16);
        put16(m, a.ttl & 0xffff);
        // Built aside because its length has to be written before it.
        std::vector<std::uint8_t> rdata;
        if (a.type == 1 || a.type == 28) {
            auto addr = ip(a.data);
            rdata.assign(addr.raw().begin(), addr.raw().end());
        } else {
            putName(rdata, a.data);
        }
        put16(m, unsigned(rdata.size()));
        m.insert(m.end(), rdata.begin(), rdata.end());
    }
    return m;
}

} // namespace kestrivon::test
