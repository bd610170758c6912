#include "app/net/api_retry.h"

#include "app/net/api_exception.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <typeinfo>
#include <variant>

namespace quelbor {

std::optional<std::chrono::milliseconds> apiRetry(int retryCount, std::exception_ptr error) {
    if (retryCount >= 3)
        return std::nullopt;
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::logic_error&) {
        return std::nullopt; // a programming error: trying again changes nothing
    } catch (const std::bad_cast&) {
        return std::nullopt;
    } catch (const std::bad_optional_access&) {
        return std::nullopt;
    } catch (const std::bad_variant_access&) {
        return std::nullopt;
    } catch (const std::bad_function_call&) {
        return std::nullopt;
    } catch (const ApiException& e) {
        const auto status = e.statusCode();
        if (!e.isNetwork() && !e.answerCut() &&
            (!status || (*status < 500 && *status != 408 && *status != 429)))
            return std::nullopt;
        // Not before the time the service asked for.
        const std::chrono::milliseconds backoff = std::chrono::milliseconds(500) * (1 << retryCount);
        if (e.retryAfter())
            return std::max<std::chrono::milliseconds>(backoff, *e.retryAfter());
        return backoff;
    } catch (...) {
    }
    return std::chrono::milliseconds(500) * (1 << retryCount);
}

} // namespace quelbor
