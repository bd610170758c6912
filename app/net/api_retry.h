#pragma once
// The provider scope's retry rule for failing computations.

#include <chrono>
#include <exception>
#include <optional>

namespace quelbor {

// `retryCount`: retries already made for this failure (0 at the first). Gives
// the delay before the next try (500 ms × 2^retryCount), or none: after three
// retries, for programming errors (std::logic_error and friends), and for
// ApiExceptions that are not network failures with no status or a status below
// 500 other than 408 and 429. An answer cut short is tried again as a server
// error; a "Retry-After" of the failure makes the delay at least that long.
std::optional<std::chrono::milliseconds> apiRetry(int retryCount, std::exception_ptr error);

} // namespace quelbor
