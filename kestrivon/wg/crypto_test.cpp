/*
 * Checks the primitives against published vectors or against OpenSSL as a second implementation.
 * Inputs for the OpenSSL comparisons come from pattern(), so each run is repeatable, with lengths
 * on both sides of the 64-byte block. Those results are compared as hex, which keeps a mismatch
 * readable in the test log. The sealing and key-text tests check round trips and refusals instead.
 */
#include "kestrivon/wg/crypto.h"

#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>

#include <string>
#include <vector>

namespace kestrivon::wg {
namespace {

// The view points into s, so the result of a call such as sv("abc") is good just to the end of the
// full expression, when the temporary string dies; do not store it.
ByteView sv(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// pattern(3, 7) is 7, 8, 9; values wrap after 255.
std::vector<std::uint8_t> pattern(std::size_t n, std::uint8_t start = 0) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<std::uint8_t>(start + i);
    return v;
}

// RFC 7693 appendix B and the BLAKE2 reference test vectors.
TEST(Blake2s, PublishedVectors) {
    EXPECT_EQ(toHex(hash({sv("abc")})), "508c5e8c327c14e2e1a72ba34eeb452f37458b209ed63a294d999b4c86675982");
    EXPECT_EQ(toHex(hash({})), "69217a3079908094e11121d042354a7c1f55b6482ca1a51e1b250dfd1ed0eef9");
    // Parts hash as their concatenation.
    EXPECT_EQ(hash({sv("a"), sv("bc")}), hash({sv("abc")}));
}

// Keyed BLAKE2s with a 16-byte output, against OpenSSL's BLAKE2SMAC.
TEST(Blake2s, KeyedMacMatchesOpenSsl) {
    // Lengths 63, 64 and 65 straddle a block end, where buffering mistakes would show; 0 leaves
    // the padded key block as the sole input.
    for (std::size_t len : {0u, 1u, 63u, 64u, 65u, 148u}) {
        auto key = pattern(32, 7);
        auto data = pattern(len, 3);
        EVP_MAC* m = EVP_MAC_fetch(nullptr, "BLAKE2SMAC", nullptr);
        ASSERT_NE(m, nullptr);
        EVP_MAC_CTX* c = EVP_MAC_CTX_new(m);
        size_t outSize = 16;
        // The parameter stores a pointer to outSize, which must outlive EVP_MAC_init. The output
        // length enters the BLAKE2s state itself, so cutting a 32-byte result down to 16 would not
        // match mac().
        OSSL_PARAM params[] = {OSSL_PARAM_construct_size_t(OSSL_MAC_PARAM_SIZE, &outSize), OSSL_PARAM_END};
        ASSERT_EQ(EVP_MAC_init(c, key.data(), key.size(), params), 1);
        EVP_MAC_update(c, data.data(), data.size());
        std::uint8_t out[16];
        size_t n = 0;
        EVP_MAC_final(c, out, &n, sizeof out);
        EVP_MAC_CTX_free(c);
        EVP_MAC_free(m);
        ASSERT_EQ(n, 16u);
        EXPECT_EQ(toHex(mac(key, data)), toHex(ByteView(out, 16))) << len;
    }
}

TEST(Blake2s, HmacMatchesOpenSsl) {
    // 64 is the longest key length hmac() uses as it is, and any longer key is hashed first, as 65
    // is; 0 takes the path that copies nothing.
    for (std::size_t keyLen : {0u, 32u, 64u, 65u, 100u}) {
        auto key = pattern(keyLen, 1);
        auto data = pattern(77, 9);
        unsigned char out[32];
        unsigned int n = 0;
        HMAC(EVP_blake2s256(), key.data(), static_cast<int>(key.size()), data.data(), data.size(), out, &n);
        ASSERT_EQ(n, 32u);
        EXPECT_EQ(toHex(hmac(key, {data})), toHex(ByteView(out, 32))) << keyLen;
    }
}

// The protocol's KDF is HKDF (RFC 5869) over BLAKE2s with an empty info.
TEST(Blake2s, KdfMatchesHkdf) {
    for (std::size_t inLen : {0u, 32u, 90u}) {
        auto ck = pattern(32, 0x40);
        auto input = pattern(inLen, 0x11);
        EVP_KDF* kdfAlg = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
        ASSERT_NE(kdfAlg, nullptr);
        EVP_KDF_CTX* c = EVP_KDF_CTX_new(kdfAlg);
        char digest[] = "BLAKE2S-256";
        // Gives OpenSSL a non-null pointer when input is empty, as an empty vector's data() may be
        // null; the length passed is still 0.
        std::uint8_t dummy = 0;
        OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
                               OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, ck.data(), ck.size()),
                               OSSL_PARAM_construct_octet_string(
                                   OSSL_KDF_PARAM_KEY, input.empty() ? &dummy : input.data(), input.size()),
                               OSSL_PARAM_END};
        std::uint8_t expected[96];
        ASSERT_EQ(EVP_KDF_derive(c, expected, sizeof expected, params), 1);
        EVP_KDF_CTX_free(c);
        EVP_KDF_free(kdfAlg);
        Key out[3];
        kdf(ck, input, out);
        // The 96 derived bytes are three 32-byte outputs back to back, so out[1] is compared with
        // bytes 32 to 63.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(toHex(out[i]), toHex(ByteView(expected + 32 * i, 32))) << inLen << " " << i;
        // Fewer outputs are a prefix of more.
        Key one[1];
        kdf(ck, input, one);
        EXPECT_EQ(toHex(one[0]), toHex(out[0]));
    }
}

// RFC 7748 section 6.1.
TEST(X25519, Rfc7748DiffieHellman) {
    Bytes32 a, b, bPub;
    ASSERT_TRUE(fromHex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a", a));
    ASSERT_TRUE(fromHex("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb", b));
    ASSERT_TRUE(fromHex("de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f", bPub));
    Key ka, kb;
    ka.b = a;
    kb.b = b;
    EXPECT_EQ(toHex(publicOf(ka)), "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
    EXPECT_EQ(toHex(publicOf(kb)), toHex(bPub));
    Key shared;
    ASSERT_TRUE(dh(shared, ka, bPub));
    EXPECT_EQ(toHex(shared), "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742");
    // A low-order point gives an all-zero secret, which is refused.
    Bytes32 zero{};
    EXPECT_FALSE(dh(shared, ka, zero));
}

TEST(Aead, SealOpenRoundTripAndTamper) {
    Key k;
    k.b = Bytes32{1, 2, 3};
    std::string msg = "hello tunnel";
    // The 12-byte message seals to 28 bytes, the last 16 being the tag.
    std::vector<std::uint8_t> sealed(msg.size() + 16), back(msg.size());
    seal(k, 42, sv(msg), sv("ad"), sealed.data());
    ASSERT_TRUE(open(k, 42, sealed, sv("ad"), back.data()));
    EXPECT_EQ(std::string(back.begin(), back.end()), msg);
    // Each refusal from here on changes one thing from the call that worked: the counter, the
    // associated data, then one bit of the ciphertext.
    EXPECT_FALSE(open(k, 43, sealed, sv("ad"), back.data()));
    EXPECT_FALSE(open(k, 42, sealed, sv("da"), back.data()));
    sealed[0] ^= 1;
    EXPECT_FALSE(open(k, 42, sealed, sv("ad"), back.data()));
}

TEST(KeyText, Base64AndHex) {
    Bytes32 k;
    EXPECT_TRUE(fromBase64("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=", k));
    EXPECT_EQ(toHex(k), std::string(64, '0'));
    EXPECT_FALSE(fromBase64("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA==", k)); // 31 bytes
    EXPECT_FALSE(fromBase64("not base64 at all", k));
    Bytes32 h;
    EXPECT_TRUE(fromHex(toHex(pattern(32)), h));
    EXPECT_EQ(toBase64(h), toBase64(pattern(32)));
    EXPECT_FALSE(fromHex(std::string(63, 'a'), h));
    EXPECT_FALSE(fromHex(std::string(64, 'g'), h));
}

TEST(Secret, WipedOnClear) {
    Key k;
    // A new Key is already zero, so it is filled first; otherwise the test would pass even if
    // clear() did nothing.
    k.b.fill(0xaa);
    k.clear();
    EXPECT_TRUE(isZero(k));
}

} // namespace
} // namespace kestrivon::wg
