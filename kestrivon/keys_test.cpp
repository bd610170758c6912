#include "kestrivon/keys.h"

#include <gtest/gtest.h>
#include <sodium.h>

namespace kestrivon {
namespace {

std::vector<std::uint8_t> decode(const std::string& b64) {
    std::vector<std::uint8_t> out(64);
    std::size_t len = 0;
    sodium_base642bin(out.data(), out.size(), b64.data(), b64.size(), nullptr, &len, nullptr,
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(len);
    return out;
}

TEST(GenerateKey, ClampedPairsThatDiffer) {
    auto a = GenerateKey();
    auto b = GenerateKey();
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_EQ(a->Private.size(), 44u);
    EXPECT_EQ(a->Public.size(), 44u);
    EXPECT_NE(a->Private, b->Private);
    auto raw = decode(a->Private);
    ASSERT_EQ(raw.size(), 32u);
    EXPECT_EQ(raw[0] % 8, 0);
    EXPECT_GE(raw[31], 64);
    EXPECT_LE(raw[31], 127);
    std::uint8_t pub[32];
    crypto_scalarmult_base(pub, raw.data());
    EXPECT_EQ(decode(a->Public), std::vector<std::uint8_t>(pub, pub + 32));
}

TEST(GenerateKey, FailingRandomSourceIsReported) {
    auto pair = GenerateKey([](std::span<std::uint8_t>) { return false; });
    ASSERT_FALSE(pair.ok());
    EXPECT_EQ(pair.error().text(), "kestrivon: no random source");
}

TEST(KeyHex, ThirtyTwoBytesOnly) {
    EXPECT_EQ(*keyHex("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="), std::string(64, '0'));
    EXPECT_EQ(*keyHex("/wAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="), "ff" + std::string(62, '0'));
    EXPECT_EQ(keyHex("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA==").error().text(),
              "kestrivon: bad key"); // 31
    EXPECT_EQ(keyHex("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA").error().text(),
              "kestrivon: bad key"); // 33
    EXPECT_EQ(keyHex("not base64").error().text(), "kestrivon: bad key");
}

TEST(Wipe, EmptiesTheText) {
    std::string s = "secret";
    wipe(s);
    EXPECT_TRUE(s.empty());
}

} // namespace
} // namespace kestrivon
