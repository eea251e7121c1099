/*
 * Builds errors from status codes and errno values, and answers the base class's text queries from
 * the user info. The three text getters go through stringValue, which reports a missing or
 * non-text entry as absent. The base class then supplies its generic sentence, which is also what
 * the printed form shows.
 */
#include "NSError.h"

#include "NSException.h"

#include <cstring>
#include <utility>

NSError::NSError(std::string domain, int64_t code, UserInfo userInfo)
    : domain_(std::move(domain)), code_(code), userInfo_(std::move(userInfo)) {}

NSError NSError::withStatus(OSStatus status, const std::string& description) {
    UserInfo info;
    // An empty description is left out rather than stored, since a stored empty string would count
    // as present and suppress the generic sentence.
    if (!description.empty()) info[NSLocalizedDescriptionKey] = description;
    return NSError(NSOSStatusErrorDomain, status, std::move(info));
}

NSError NSError::withErrno(int errnoValue, const std::string& context) {
    std::string text = std::strerror(errnoValue);
    // For ENOENT with the context "open", the text is "open: " followed by the system's message.
    if (!context.empty()) text = context + ": " + text;
    return NSError(NSPOSIXErrorDomain, errnoValue, {{NSLocalizedDescriptionKey, text}});
}

std::optional<std::string> NSError::stringValue(const std::string& key) const {
    auto it = userInfo_.find(key);
    if (it == userInfo_.end()) return std::nullopt;
    // The pointer form of any_cast yields null on a type mismatch instead of throwing, so each
    // type can be tried in turn.
    if (auto text = std::any_cast<std::string>(&it->second)) return *text;
    // A string literal put into the user info is held as const char*, not std::string; a null one
    // counts as absent.
    if (auto text = std::any_cast<const char*>(&it->second)) return *text ? std::optional<std::string>(*text) : std::nullopt;
    return std::nullopt;
}

std::optional<std::string> NSError::errorDescription() const { return stringValue(NSLocalizedDescriptionKey); }

std::optional<std::string> NSError::failureReason() const { return stringValue(NSLocalizedFailureReasonErrorKey); }

std::optional<std::string> NSError::recoverySuggestion() const {
    return stringValue(NSLocalizedRecoverySuggestionErrorKey);
}

std::string NSError::description() const {
    std::string text = "Error Domain=" + domain_ + " Code=" + std::to_string(code_) + " \"" + localizedDescription() + "\"";
    std::string info;
    for (const auto& [key, value] : userInfo_) {
        std::string shown;
        if (auto text = stringValue(key)) shown = *text;
        else if (auto exception = std::any_cast<NSException>(&value)) shown = exception->description();
        else shown = "<value>";
        if (!info.empty()) info += ", ";
        info += key + "=" + shown;
    }
    if (!info.empty()) text += " UserInfo={" + info + "}";
    return text;
}
