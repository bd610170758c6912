#pragma once
// Errors travel as values: the helper's operations return them instead of
// throwing, and start-up errors reach main, which reports the first one.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kestrivon {

// What a caller may act on; the text says the rest.
enum class ErrorCode : std::uint8_t {
    none,            // success
    failed,          // any failure without a code of its own
    endOfInput,      // a line source ended ("EOF")
    lineTooLong,     // a line passed the reader's bound
    tooManySegments, // an adapter read that asks to be repeated
    closed,          // the device was closed ("file already closed")
    pipesRefused,    // the pipes are served by a process other than the expected one
};

// A code and a text; ErrorCode::none (an empty text) means success.
class [[nodiscard]] Error {
public:
    Error() = default;
    explicit Error(std::string text)
        : _code(text.empty() ? ErrorCode::none : ErrorCode::failed)
        , _text(std::move(text)) {}
    Error(ErrorCode code, std::string text)
        : _code(code)
        , _text(std::move(text)) {}

    explicit operator bool() const { return _code != ErrorCode::none; }
    ErrorCode code() const { return _code; }
    const std::string& text() const { return _text; }

    // The same error with "<prefix>: " in front, for a wrapping step.
    Error wrap(std::string_view prefix) const { return Error(_code, std::string(prefix) + ": " + _text); }

private:
    ErrorCode _code = ErrorCode::none;
    std::string _text;
};

// A value or an error.
template <class T> class [[nodiscard]] Result {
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
