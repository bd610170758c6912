#pragma once
// Errors travel as values: the helper's operations return them instead of
// throwing, and start-up errors reach main, which reports the first one.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kestrivon {

// An error text; empty means success.
class Error {
public:
    Error() = default;
    explicit Error(std::string text)
        : _text(std::move(text)) {}

    explicit operator bool() const { return !_text.empty(); }
    const std::string& text() const { return _text; }

    // The same error with "<prefix>: " in front, for a wrapping step.
    Error wrap(std::string_view prefix) const { return Error(std::string(prefix) + ": " + _text); }

private:
    std::string _text;
};

// A value or an error.
template <class T> class Result {
public:
    Result(T value)
        : _value(std::move(value)) {}
    Result(Error error)
        : _error(std::move(error)) {}

    bool ok() const { return !_error; }
    explicit operator bool() const { return ok(); }
    const Error& error() const { return _error; }
    T& value() { return *_value; }
    const T& value() const { return *_value; }
    T& operator*() { return *_value; }
    const T& operator*() const { return *_value; }
    T* operator->() { return &*_value; }
    const T* operator->() const { return &*_value; }

private:
    std::optional<T> _value;
    Error _error;
};

} // namespace kestrivon
