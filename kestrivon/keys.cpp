#include "kestrivon/keys.h"

#include <sodium.h>

#include <array>
#include <cstdint>

#include "kestrivon/random.h"

namespace kestrivon {

namespace {

std::string toBase64(const std::uint8_t* p, std::size_t n) {
    std::string out(sodium_base64_encoded_len(n, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), p, n, sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1); // the terminating zero
    return out;
}

bool sodiumReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

} // namespace

void wipe(std::string& secret) {
    if (!secret.empty())
        sodium_memzero(secret.data(), secret.size());
    secret.clear();
    secret.shrink_to_fit();
}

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
    KeyPair pair{toBase64(priv.data(), priv.size()), toBase64(pub.data(), pub.size())};
    sodium_memzero(priv.data(), priv.size());
    return pair;
}

Result<std::string> keyHex(std::string_view text) {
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
    std::string hex(65, '\0');
    sodium_bin2hex(hex.data(), hex.size(), raw.data(), 32);
    hex.resize(64);
    sodium_memzero(raw.data(), raw.size());
    return hex;
}

} // namespace kestrivon
