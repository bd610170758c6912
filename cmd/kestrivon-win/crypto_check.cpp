// kestrivon-crypto-check: runs the primitives the helper takes from its
// libraries (libsodium's X25519 and ChaCha20-Poly1305, libb2's BLAKE2s) on
// published test vectors, so a library built for Windows here is known to
// compute the right thing on that platform, through the implementation its
// run-time CPU dispatch picks. Exit code 0 when every vector holds.
//   kestrivon-crypto-check

#include <blake2.h>
#include <sodium.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> hex(const char* h) {
    std::vector<unsigned char> out;
    for (std::size_t i = 0; h[i] && h[i + 1]; i += 2)
        out.push_back(static_cast<unsigned char>(std::stoi(std::string(h + i, 2), nullptr, 16)));
    return out;
}

int failures = 0;

void check(const char* name, bool ok) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", name);
    failures += ok ? 0 : 1;
}

void expect(const char* name, const std::vector<unsigned char>& got, const char* want) {
    check(name, got == hex(want));
}

// RFC 7748, section 6.1.
void x25519() {
    const auto alice = hex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
    const auto bobPublic = hex("de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");
    std::vector<unsigned char> pub(32), shared(32);
    crypto_scalarmult_base(pub.data(), alice.data());
    expect("x25519 public key", pub, "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
    if (crypto_scalarmult(shared.data(), alice.data(), bobPublic.data()) != 0)
        shared.clear();
    expect("x25519 shared secret", shared,
           "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742");
}

// RFC 8439 (formerly 7539), section 2.8.2.
void chacha20poly1305() {
    const auto key = hex("808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f");
    const auto nonce = hex("070000004041424344454647");
    const auto aad = hex("50515253c0c1c2c3c4c5c6c7");
    const std::string text =
        "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for "
        "the future, sunscreen would be it.";
    const char* sealed = "d31a8d34648e60db7b86afbc53ef7ec2a4aded51296e08fea9e2b5a736ee62d6"
                         "3dbea45e8ca9671282fafb69da92728b1a71de0a9e060b2905d6a5b67ecd3b36"
                         "92ddbd7f2d778b8c9803aee328091b58fab324e4fad675945585808b4831d7bc"
                         "3ff4def08e4b7a9de576d26586cec64b6116"
                         "1ae10b594f09e26a7e902ecbd0600691";
    std::vector<unsigned char> out(text.size() + crypto_aead_chacha20poly1305_IETF_ABYTES);
    unsigned long long outLen = 0;
    crypto_aead_chacha20poly1305_ietf_encrypt(
        out.data(), &outLen, reinterpret_cast<const unsigned char*>(text.data()), text.size(), aad.data(),
        aad.size(), nullptr, nonce.data(), key.data());
    out.resize(outLen);
    expect("chacha20-poly1305 seal", out, sealed);

    auto in = hex(sealed);
    std::vector<unsigned char> plain(in.size());
    unsigned long long plainLen = 0;
    const bool opened =
        crypto_aead_chacha20poly1305_ietf_decrypt(plain.data(), &plainLen, nullptr, in.data(), in.size(),
                                                  aad.data(), aad.size(), nonce.data(), key.data()) == 0;
    check("chacha20-poly1305 open", opened && std::string(plain.begin(), plain.begin() + plainLen) == text);
    in[in.size() - 1] ^= 1; // a flipped tag bit
    check("chacha20-poly1305 refuses a forged tag",
          crypto_aead_chacha20poly1305_ietf_decrypt(plain.data(), &plainLen, nullptr, in.data(), in.size(),
                                                    aad.data(), aad.size(), nonce.data(), key.data()) != 0);
}

// RFC 7693, appendix B (unkeyed), and the first keyed answer of the BLAKE2
// reference's known-answer tests (key 00..1f, empty input).
void blake2s() {
    std::vector<unsigned char> out(32);
    blake2s_state s;
    blake2s_init(&s, out.size());
    blake2s_update(&s, reinterpret_cast<const unsigned char*>("abc"), 3);
    blake2s_final(&s, out.data(), out.size());
    expect("blake2s-256 of \"abc\"", out, "508c5e8c327c14e2e1a72ba34eeb452f37458b209ed63a294d999b4c86675982");
    std::vector<unsigned char> key(32);
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<unsigned char>(i);
    ::blake2s(out.data(), nullptr, key.data(), out.size(), 0, key.size());
    expect("blake2s-256 keyed, empty input", out,
           "48a8997da407876b3d79c0d92325ad3b89cbb754d86ab71aee047ad345fd2c49");
}

} // namespace

int main() {
    if (sodium_init() < 0) {
        std::printf("FAIL sodium_init\n");
        return 1;
    }
    x25519();
    chacha20poly1305();
    blake2s();
    return failures == 0 ? 0 : 1;
}
