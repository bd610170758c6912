#include "kestrivon/keys.h"

#include <gtest/gtest.h>
#include <sodium.h>

namespace kestrivon {
namespace {

std::vector<std::uint8_t> decode(std::string_view b64) {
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
    auto raw = decode(a->Private.view());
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

TEST(SecretText, KeepsItsTextAcrossGrowthMovesAndCopies) {
    SecretText s("k");
    for (int i = 0; i < 100; ++i)
        s.append("0123456789");
    EXPECT_EQ(s.size(), 1001u);
    SecretText copy = s;
    SecretText moved = std::move(s);
    EXPECT_TRUE(s.empty()); // NOLINT: moved-from is defined as empty
    EXPECT_EQ(moved, copy);
    EXPECT_EQ(moved.view().substr(0, 11), "k0123456789");
    copy.clear();
    EXPECT_TRUE(copy.empty());
    SecretText small("short");
    SecretText target("x");
    target = std::move(small);
    EXPECT_EQ(target, "short");
    EXPECT_TRUE(small.empty()); // NOLINT
}

} // namespace
} // namespace kestrivon
