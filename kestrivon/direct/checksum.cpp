#include "kestrivon/direct/checksum.h"

namespace kestrivon {

namespace {
std::uint32_t fold(std::uint64_t sum) {
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    return std::uint32_t(sum);
}
} // namespace

std::uint32_t checksumSum(std::span<const std::uint8_t> bytes, std::uint32_t initial) {
    std::uint64_t sum = initial;
    std::size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2)
        sum += std::uint32_t(bytes[i]) << 8 | bytes[i + 1];
    if (i < bytes.size())
        sum += std::uint32_t(bytes[i]) << 8;
    return fold(sum);
}

std::uint16_t checksum(std::span<const std::uint8_t> bytes) {
    return std::uint16_t(~checksumSum(bytes) & 0xffff);
}

std::uint16_t checksumAdjust(std::uint16_t field, std::span<const std::uint8_t> before,
                             std::span<const std::uint8_t> after) {
    std::uint64_t sum = std::uint16_t(~field);
    for (std::size_t i = 0; i + 1 < before.size(); i += 2) {
        sum += std::uint16_t(~(before[i] << 8 | before[i + 1]));
        sum += std::uint16_t(after[i] << 8 | after[i + 1]);
    }
    return std::uint16_t(~fold(sum) & 0xffff);
}

} // namespace kestrivon
