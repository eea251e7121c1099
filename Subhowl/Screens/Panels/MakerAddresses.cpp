/*
 * Hands out the maker's name and addresses as the build defined them; compiling stops if one is
 * not defined. The web address also goes through a check of its form, which returns the text
 * unchanged or none.
 */
#include "MakerAddresses.h"

#include <algorithm>
#include <cctype>

#ifndef SUBHOWL_MAKER_NAME
#error "SUBHOWL_MAKER_NAME is set by the build"
#endif
#ifndef SUBHOWL_CONTACT_MAIL
#error "SUBHOWL_CONTACT_MAIL is set by the build"
#endif
#ifndef SUBHOWL_WEB_ADDRESS
#error "SUBHOWL_WEB_ADDRESS is set by the build"
#endif

std::string MakerAddresses::makerName() { return SUBHOWL_MAKER_NAME; }

std::string MakerAddresses::contactMail() { return SUBHOWL_CONTACT_MAIL; }

std::string MakerAddresses::webAddress() { return SUBHOWL_WEB_ADDRESS; }

std::optional<std::string> MakerAddresses::webURL() { return url(webAddress()); }

std::optional<std::string> MakerAddresses::url(const std::string& text) {
    const auto separator = text.find("://");
    if (separator == std::string::npos || separator == 0 || separator + 3 == text.size()) return std::nullopt;
    // The character functions are undefined for negative values, so each char is passed as
    // unsigned.
    const auto letter = [](unsigned char c) { return std::isalpha(c) != 0; };
    const auto schemeCharacter = [&](unsigned char c) {
        return letter(c) || std::isdigit(c) != 0 || c == '+' || c == '-' || c == '.';
    };
    if (!letter(static_cast<unsigned char>(text.front()))) return std::nullopt;
    if (!std::all_of(text.begin(), text.begin() + std::ptrdiff_t(separator),
                     [&](char c) { return schemeCharacter(static_cast<unsigned char>(c)); }))
        return std::nullopt;
    // Looks at the whole text, not only the part after the scheme. Bytes from 0x80 up, as in
    // UTF-8, pass.
    if (std::any_of(text.begin(), text.end(), [](char c) {
            const auto byte = static_cast<unsigned char>(c);
            return byte <= 0x20 || byte == 0x7F;
        }))
        return std::nullopt;
    return text;
}
