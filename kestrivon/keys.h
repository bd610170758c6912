#pragma once
// Device keys: X25519, standard base64 in the protocol, lower-case hex in the
// WireGuard text configuration.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "kestrivon/error.h"
#include "kestrivon/os/random.h"
#include "kestrivon/secret_text.h"

namespace kestrivon {

struct KeyPair {
    SecretText Private; // standard base64, 44 characters
    std::string Public;
};

using RandomSource = bool (*)(std::span<std::uint8_t>);

// 32 bytes from the system's secure random source, clamped; the public key is
// their X25519 product with the base point. The raw private bytes are zeroed
// before returning. A failing source gives "kestrivon: no random source".
Result<KeyPair> GenerateKey(RandomSource random = randomBytes);

// Standard base64 of exactly 32 bytes to 64 lower-case hex characters;
// anything else: "kestrivon: bad key". The decoded bytes are zeroed after use.
Result<SecretText> keyHex(std::string_view text);

} // namespace kestrivon
