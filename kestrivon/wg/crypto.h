#pragma once
// Primitives of the tunnel protocol, all from libraries: BLAKE2s (libb2),
// X25519 and the AEADs (libsodium). Secrets live in Secret<N>, which wipes
// itself when dropped.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "kestrivon/os/random.h"

namespace kestrivon::wg {

using Bytes32 = std::array<std::uint8_t, 32>;
using Bytes16 = std::array<std::uint8_t, 16>;
using ByteView = std::span<const std::uint8_t>;

void wipe(void* p, std::size_t n);

// A fixed-size secret that is zeroed on destruction and on reassignment.
template <std::size_t N> struct Secret {
    std::array<std::uint8_t, N> b{};
    Secret() = default;
    Secret(const Secret& o)
        : b(o.b) {}
    Secret& operator=(const Secret& o) {
        if (this != &o)
            b = o.b;
        return *this;
    }
    ~Secret() { wipe(b.data(), N); }
    void clear() { wipe(b.data(), N); }
    std::uint8_t* data() { return b.data(); }
    const std::uint8_t* data() const { return b.data(); }
    static constexpr std::size_t size() { return N; }
    operator ByteView() const { return {b.data(), N}; }
};
using Key = Secret<32>;

// True when the two buffers are equal, in time independent of their contents.
bool equalConst(ByteView a, ByteView b);
bool isZero(ByteView a);

// System randomness: kestrivon::randomBytes (kestrivon/random.h).

// BLAKE2s-256 of the concatenation of the parts.
Bytes32 hash(std::initializer_list<ByteView> parts);
// Keyed BLAKE2s with a 16-byte output (the protocol's MAC).
Bytes16 mac(ByteView key, ByteView data);
// HMAC over BLAKE2s-256.
Bytes32 hmac(ByteView key, std::initializer_list<ByteView> parts);
// HKDF with BLAKE2s (extract with `chainingKey` as salt, expand with empty info):
// n outputs of 32 bytes, n in 1..3.
void kdf(ByteView chainingKey, ByteView input, std::span<Key> out);

// X25519.
Key clampedPrivate(ByteView random32);
bool generatePrivate(Key& out);
Bytes32 publicOf(const Key& priv);
// False for a low-order peer key (all-zero shared secret).
bool dh(Key& shared, const Key& priv, ByteView pub);

// ChaCha20-Poly1305 (IETF) with the protocol's nonce: 4 zero bytes, then the
// 64-bit counter little-endian. `out` has room for in.size() + 16.
void seal(const Key& key, std::uint64_t counter, ByteView plain, ByteView ad, std::uint8_t* out);
bool open(const Key& key, std::uint64_t counter, ByteView sealed, ByteView ad, std::uint8_t* out);
// XChaCha20-Poly1305 with a 24-byte nonce (cookie replies).
void xseal(ByteView key, ByteView nonce24, ByteView plain, ByteView ad, std::uint8_t* out);
bool xopen(ByteView key, ByteView nonce24, ByteView sealed, ByteView ad, std::uint8_t* out);

// Key text forms: standard base64 (the route configuration) and lower-case hex
// (the device's text configuration).
bool fromBase64(std::string_view text, Bytes32& out);
std::string toBase64(ByteView b);
bool fromHex(std::string_view text, Bytes32& out);
std::string toHex(ByteView b);

// libsodium's init; safe to call more than once.
void cryptoInit();

} // namespace kestrivon::wg
