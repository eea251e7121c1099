/*
 * Supplies the fallback texts that concrete errors inherit, built from their virtual domain, code
 * and optional texts.
 */
#include "LocalizedError.h"

#include "NSError.h"

std::string LocalizedError::localizedDescription() const {
    if (auto text = errorDescription()) return *text;
    return "The operation couldn\u2019t be completed. (" + domain() + " error " + std::to_string(code()) + ".)";
}

NSError LocalizedError::bridged() const {
    // An absent text leaves its key out, so the bridged error falls back to the same generic
    // sentence.
    UserInfo info;
    if (auto text = errorDescription()) info[NSLocalizedDescriptionKey] = *text;
    if (auto text = failureReason()) info[NSLocalizedFailureReasonErrorKey] = *text;
    if (auto text = recoverySuggestion()) info[NSLocalizedRecoverySuggestionErrorKey] = *text;
    return NSError(domain(), code(), std::move(info));
}

const char* LocalizedError::what() const noexcept {
    try {
        // Kept in a member because the returned pointer must outlive this call; the next call
        // rewrites it.
        what_ = description();
    } catch (...) {
        return "error";
    }
    return what_.c_str();
}
