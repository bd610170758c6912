#include "kestrivon/keys.h"

#include <sodium.h>

#include <array>
#include <cstdint>

#include "kestrivon/os/random.h"

namespace kestrivon {

namespace {

SecretText toBase64(const std::array<std::uint8_t, 32>& key) {
    char out[sodium_base64_ENCODED_LEN(32, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(out, sizeof out, key.data(), key.size(), sodium_base64_VARIANT_ORIGINAL);
    SecretText text(out);
    sodium_memzero(out, sizeof out);
    return text;
}

bool sodiumReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

} // namespace

Result<KeyPair> GenerateKey(RandomSource random) {
    std::array<std::uint8_t, 32> priv{};
    std::array<std::uint8_t, 32> pub{};
    // Before sodium_init, which itself draws randomness and aborts without any.
    if (!random(priv)) {
        sodium_memzero(priv.data(), priv.size());
        return Error("kestrivon: no random source");
    }
    if (!sodiumReady()) {
        sodium_memzero(priv.data(), priv.size());
        return Error("kestrivon: no random source");
    }
    priv[0] &= 248;
    priv[31] &= 127;
    priv[31] |= 64;
    if (crypto_scalarmult_base(pub.data(), priv.data()) != 0) {
        sodium_memzero(priv.data(), priv.size());
        return Error("kestrivon: bad key");
    }
    KeyPair pair{toBase64(priv), std::string(toBase64(pub).view())};
    sodium_memzero(priv.data(), priv.size());
    return pair;
}

Result<SecretText> keyHex(std::string_view text) {
    if (!sodiumReady())
        return Error("kestrivon: bad key");
    std::array<std::uint8_t, 33> raw{};
    std::size_t len = 0;
    const char* end = nullptr;
    int rc = sodium_base642bin(raw.data(), raw.size(), text.data(), text.size(), nullptr, &len, &end,
                               sodium_base64_VARIANT_ORIGINAL);
    if (rc != 0 || end != text.data() + text.size() || len != 32) {
        sodium_memzero(raw.data(), raw.size());
        return Error("kestrivon: bad key");
    }
    char hex[65];
    sodium_bin2hex(hex, sizeof hex, raw.data(), 32);
    sodium_memzero(raw.data(), raw.size());
    SecretText out(std::string_view(hex, 64));
    sodium_memzero(hex, sizeof hex);
    return out;
}

} // namespace kestrivon
