/*
 * Wraps BLAKE2s, X25519 and the ChaCha20-Poly1305 family, and converts keys to and from text.
 * hash() and hmac() build on the same BLAKE2s calls, and kdf() chains hmac() to turn one input
 * into several keys. seal() and open() share nonceOf(), so both ends derive the same nonce from a
 * counter. dh(), the openers and the decoders report bad input by returning false, and the
 * decoders leave their output untouched then.
 */
#include "kestrivon/wg/crypto.h"

#include <blake2.h>
#include <sodium.h>

#include <cstring>
#include <mutex>

namespace kestrivon::wg {

void cryptoInit() {
    static std::once_flag once;
    std::call_once(once, [] {
        // A negative result is the one failure; 1 means the library was already set up and is
        // fine.
        if (sodium_init() < 0)
            std::abort(); // nothing of the tunnel works without it
    });
}

void wipe(void* p, std::size_t n) {
    sodium_memzero(p, n);
}

bool equalConst(ByteView a, ByteView b) {
    // The length test must come first: sodium_memcmp reads a.size() bytes from both buffers.
    return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

bool isZero(ByteView a) {
    return sodium_is_zero(a.data(), a.size()) == 1;
}

Bytes32 hash(std::initializer_list<ByteView> parts) {
    blake2s_state s;
    blake2s_init(&s, 32);
    for (auto p : parts)
        blake2s_update(&s, p.data(), p.size());
    Bytes32 out;
    blake2s_final(&s, out.data(), out.size());
    wipe(&s, sizeof s);
    return out;
}

Bytes16 mac(ByteView key, ByteView data) {
    Bytes16 out;
    blake2s(out.data(), data.data(), key.data(), out.size(), data.size(), key.size());
    return out;
}

Bytes32 hmac(ByteView key, std::initializer_list<ByteView> parts) {
    constexpr std::size_t block = 64;
    std::array<std::uint8_t, block> k{};
    // Keys over one 64-byte block are replaced by their 32-byte hash, shorter ones are padded with
    // zeros: a 65-byte key is hashed, a 64-byte key is used as it is.
    if (key.size() > block) {
        auto h = hash({key});
        std::memcpy(k.data(), h.data(), h.size());
    } else if (!key.empty()) {
        std::memcpy(k.data(), key.data(), key.size());
    }
    std::array<std::uint8_t, block> pad;
    for (std::size_t i = 0; i < block; ++i)
        pad[i] = k[i] ^ 0x36;
    blake2s_state s;
    blake2s_init(&s, 32);
    blake2s_update(&s, pad.data(), block);
    for (auto p : parts)
        blake2s_update(&s, p.data(), p.size());
    Bytes32 inner;
    blake2s_final(&s, inner.data(), inner.size());
    for (std::size_t i = 0; i < block; ++i)
        pad[i] = k[i] ^ 0x5c;
    blake2s_init(&s, 32);
    blake2s_update(&s, pad.data(), block);
    blake2s_update(&s, inner.data(), inner.size());
    Bytes32 out;
    blake2s_final(&s, out.data(), out.size());
    wipe(k.data(), k.size());
    wipe(pad.data(), pad.size());
    wipe(inner.data(), inner.size());
    wipe(&s, sizeof s);
    return out;
}

void kdf(ByteView chainingKey, ByteView input, std::span<Key> out) {
    Bytes32 prk = hmac(chainingKey, {input});
    Bytes32 t{};
    std::size_t tLen = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        std::uint8_t n = static_cast<std::uint8_t>(i + 1);
        // tLen is 0 in the first round, so out[0] is hmac(prk, 0x01); out[1] is hmac(prk, out[0]
        // then 0x02). Each later output takes the one before it as input, so asking for fewer
        // gives the same leading keys.
        t = hmac(prk, {ByteView(t.data(), tLen), ByteView(&n, 1)});
        tLen = t.size();
        out[i].b = t;
    }
    wipe(prk.data(), prk.size());
    wipe(t.data(), t.size());
}

Key clampedPrivate(ByteView random32) {
    Key k;
    std::memcpy(k.data(), random32.data(), 32);
    // Clears the low three bits, clears the top bit and sets the one below it: a first byte of
    // 0xff becomes 0xf8, a last byte of 0x00 becomes 0x40. random32 must hold at least 32 bytes.
    k.b[0] &= 248;
    k.b[31] &= 127;
    k.b[31] |= 64;
    return k;
}

bool generatePrivate(Key& out) {
    Key raw;
    if (!randomBytes(raw.b))
        return false;
    out = clampedPrivate(raw);
    return true;
}

Bytes32 publicOf(const Key& priv) {
    Bytes32 pub;
    crypto_scalarmult_curve25519_base(pub.data(), priv.data());
    return pub;
}

bool dh(Key& shared, const Key& priv, ByteView pub) {
    if (pub.size() != 32)
        return false;
    return crypto_scalarmult_curve25519(shared.data(), priv.data(), pub.data()) == 0;
}

namespace {
// Counter 0x0102 gives four zeros, then 2, 1 and six more zeros.
void nonceOf(std::uint64_t counter, std::uint8_t n[12]) {
    std::memset(n, 0, 4);
    for (int i = 0; i < 8; ++i)
        n[4 + i] = static_cast<std::uint8_t>(counter >> (8 * i));
}
} // namespace

// Writes plain.size() + 16 bytes, the tag last. A counter must not be used twice with one key: a
// repeated nonce breaks both the cipher's secrecy and its tags.
void seal(const Key& key, std::uint64_t counter, ByteView plain, ByteView ad, std::uint8_t* out) {
    std::uint8_t n[12];
    nonceOf(counter, n);
    crypto_aead_chacha20poly1305_ietf_encrypt(out, nullptr, plain.data(), plain.size(), ad.data(), ad.size(),
                                              nullptr, n, key.data());
}

bool open(const Key& key, std::uint64_t counter, ByteView sealed, ByteView ad, std::uint8_t* out) {
    // Anything shorter cannot hold the 16-byte tag; exactly 16 bytes is a sealed empty message.
    if (sealed.size() < 16)
        return false;
    std::uint8_t n[12];
    nonceOf(counter, n);
    return crypto_aead_chacha20poly1305_ietf_decrypt(out, nullptr, nullptr, sealed.data(), sealed.size(),
                                                     ad.data(), ad.size(), n, key.data()) == 0;
}

// Key and nonce24 are passed on as bare pointers, so callers must give 32 and 24 bytes.
void xseal(ByteView key, ByteView nonce24, ByteView plain, ByteView ad, std::uint8_t* out) {
    crypto_aead_xchacha20poly1305_ietf_encrypt(out, nullptr, plain.data(), plain.size(), ad.data(), ad.size(),
                                               nullptr, nonce24.data(), key.data());
}

bool xopen(ByteView key, ByteView nonce24, ByteView sealed, ByteView ad, std::uint8_t* out) {
    if (sealed.size() < 16)
        return false;
    return crypto_aead_xchacha20poly1305_ietf_decrypt(out, nullptr, nullptr, sealed.data(), sealed.size(),
                                                      ad.data(), ad.size(), nonce24.data(), key.data()) == 0;
}

bool fromBase64(std::string_view text, Bytes32& out) {
    cryptoInit();
    if (text.size() != 44)
        return false;
    std::size_t len = 0;
    const char* end = nullptr;
    Bytes32 tmp;
    // 31 bytes also encode to 44 characters, so the decoded length is checked as well as the text
    // length, and end shows that the whole text was consumed.
    if (sodium_base642bin(tmp.data(), tmp.size(), text.data(), text.size(), nullptr, &len, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        len != 32 || end != text.data() + text.size()) {
        wipe(tmp.data(), tmp.size());
        return false;
    }
    out = tmp;
    wipe(tmp.data(), tmp.size());
    return true;
}

std::string toBase64(ByteView b) {
    cryptoInit();
    // The length counts a closing NUL: 32 bytes give 45, cut to 44 characters by the resize below.
    std::string s(sodium_base64_encoded_len(b.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(s.data(), s.size(), b.data(), b.size(), sodium_base64_VARIANT_ORIGINAL);
    s.resize(std::strlen(s.c_str()));
    return s;
}

bool fromHex(std::string_view text, Bytes32& out) {
    if (text.size() != 64)
        return false;
    auto nib = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    Bytes32 tmp;
    for (std::size_t i = 0; i < 32; ++i) {
        int hi = nib(text[2 * i]), lo = nib(text[2 * i + 1]);
        if (hi < 0 || lo < 0) {
            wipe(tmp.data(), tmp.size());
            return false;
        }
        tmp[i] = static_cast<std::uint8_t>(hi << 4 | lo);
    }
    out = tmp;
    wipe(tmp.data(), tmp.size());
    return true;
}

std::string toHex(ByteView b) {
    static const char* d = "0123456789abcdef";
    std::string s;
    s.reserve(b.size() * 2);
    for (auto c : b) {
        s.push_back(d[c >> 4]);
        s.push_back(d[c & 15]);
    }
    return s;
}

} // namespace kestrivon::wg
