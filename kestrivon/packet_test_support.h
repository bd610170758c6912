#pragma once
// Builders of IP packets and DNS answers for the helper's tests.

#include <cstdint>
#include <string>
#include <vector>

#include "kestrivon/addr.h"

namespace kestrivon::test {

Addr ip(const std::string& text);

// An IPv4 or IPv6 packet (by the family of src) with a TCP or UDP header
// carrying the ports, and payload bytes after it.
std::vector<std::uint8_t> packet(std::uint8_t proto, const std::string& src, std::uint16_t srcPort,
                                 const std::string& dst, std::uint16_t dstPort, std::size_t payload = 0);

struct Answer {
    std::uint16_t type; // 1 A, 28 AAAA, 5 CNAME
    std::uint32_t ttl;
    std::string data; // address text, or a name for CNAME
};

// A DNS message: the first question name, further questions, answers. Answers
// name the question by a compression pointer.
std::vector<std::uint8_t> dnsMessage(const std::string& qname, const std::vector<Answer>& answers,
                                     bool response = true, int rcode = 0,
                                     const std::vector<std::string>& moreQuestions = {});

} // namespace kestrivon::test
