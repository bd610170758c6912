#pragma once
// A text that holds key material (a private key, a configuration text with
// one, a start line). Its bytes are zeroed, the whole capacity, when it is
// destroyed, cleared, moved from or grows, so no copy of the secret outlives it.

#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>

namespace kestrivon {

class SecretText {
public:
    SecretText() = default;
    SecretText(std::string_view text) { append(text); } // NOLINT: implicit, a copy in
    SecretText(const char* text)
        : SecretText(std::string_view(text)) {}
    SecretText(const std::string& text)
        : SecretText(std::string_view(text)) {}
    SecretText(const SecretText& other)
        : SecretText(other.view()) {}
    SecretText(SecretText&& other) noexcept;
    SecretText& operator=(const SecretText& other);
    SecretText& operator=(SecretText&& other) noexcept;
    ~SecretText() { clear(); }

    // Grows by a copy: the old bytes are zeroed before they are freed.
    void append(std::string_view text);
    void clear() noexcept;

    std::string_view view() const { return _text; }
    const char* data() const { return _text.data(); }
    std::size_t size() const { return _text.size(); }
    bool empty() const { return _text.empty(); }

    template <class T>
    requires std::convertible_to<const T&, std::string_view>
    friend bool operator==(const SecretText& a, const T& b) { return a.view() == std::string_view(b); }
    friend bool operator==(const SecretText& a, const SecretText& b) { return a.view() == b.view(); }

private:
    std::string _text;
};

} // namespace kestrivon
