/*
 * Moves and grows key-holding strings so that each buffer they give up is overwritten first,
 * through zero(), which wipes a string's full capacity.
 */
#include "kestrivon/secret_text.h"

#include <sodium.h>

#include <algorithm>
#include <utility>

namespace kestrivon {

namespace {
void zero(std::string& s) noexcept {
    s.resize(s.capacity()); // the bytes past the length too
    sodium_memzero(s.data(), s.size());
    s.clear();
}
} // namespace

SecretText::SecretText(SecretText&& other) noexcept
    : _text(std::move(other._text)) {
    zero(other._text); // a short text was copied out of its inner buffer
}

SecretText& SecretText::operator=(const SecretText& other) {
    if (this != &other) {
        clear();
        append(other.view());
    }
    return *this;
}

SecretText& SecretText::operator=(SecretText&& other) noexcept {
    if (this != &other) {
        clear();
        _text.swap(other._text);
        zero(other._text);
    }
    return *this;
}

void SecretText::append(std::string_view text) {
    if (_text.size() + text.size() <= _text.capacity()) {
        _text.append(text);
        return;
    }
    std::string grown;
    // Reserving up front keeps the two appends from reallocating and freeing unwiped key bytes.
    // With capacity 15, 10 bytes held and 10 added, max(30, 20) asks for 30.
    grown.reserve(std::max(_text.capacity() * 2, _text.size() + text.size()));
    grown.append(_text);
    grown.append(text);
    // Wiped only after both copies, so text may be a view of this same object.
    zero(_text);
    _text.swap(grown);
}

void SecretText::clear() noexcept {
    zero(_text);
}

} // namespace kestrivon
