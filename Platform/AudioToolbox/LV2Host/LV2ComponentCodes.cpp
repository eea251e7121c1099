/*
 * Derives a component's two codes by hashing text to 32 bits and writing the hash as four base-36
 * characters. assign() hashes the URI's host for the manufacturer and the whole URI for the
 * subtype, then retries the subtype with a rising attempt number until the pair is free.
 */
#include "LV2ComponentCodes.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <set>
#include <utility>

namespace {

// FNV-1a: the same on every machine, whatever its standard library hashes with.
uint32_t fnv1aHash(const std::string& text, unsigned attempt) {
    uint32_t hash = 2166136261u;
    auto mix = [&hash](unsigned char c) {
        hash ^= c;
        hash *= 16777619u;
    };
    for (unsigned char c : text) mix(c);
    // Attempt 0 mixes in nothing, so it is the plain text's hash; attempt 12 mixes in '2', then
    // '1'.
    for (unsigned a = attempt; a > 0; a /= 10) mix(static_cast<unsigned char>('0' + a % 10));
    return hash;
}

}  // namespace

OSType LV2ComponentCodes::codeOf(const std::string& text, unsigned attempt) {
    static constexpr char alphabet[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    uint32_t hash = fnv1aHash(text, attempt);
    OSType code = 0;
    // The lowest base-36 digit comes first and ends in the code's highest byte: a hash of 37 gives
    // "1100".
    for (int i = 0; i < 4; ++i, hash /= 36) code = (code << 8) | OSType(uint8_t(alphabet[hash % 36]));
    return code;
}

std::string LV2ComponentCodes::hostOf(const std::string& uri) {
    const auto scheme = uri.find(':');
    if (scheme == std::string::npos) return uri;
    if (uri.compare(scheme, 3, "://") == 0) {
        std::string authority = uri.substr(scheme + 3, uri.find_first_of("/?#", scheme + 3) - (scheme + 3));
        if (auto at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
        // A bracketed IPv6 address has colons of its own, so an authority with a ']' is kept
        // whole.
        if (auto port = authority.rfind(':'); port != std::string::npos && authority.find(']') == std::string::npos)
            authority.erase(port);
        return authority;
    }
    const auto end = uri.find_first_of(":/#?", scheme + 1);
    return uri.substr(scheme + 1, end == std::string::npos ? std::string::npos : end - scheme - 1);
}

std::vector<LV2ComponentCodes::Codes> LV2ComponentCodes::assign(const std::vector<std::string>& uris) {
    // Assigned in URI order, whatever order the caller lists them in, so the outcome of a clash does not
    // depend on the order the folders were read.
    std::vector<std::size_t> order(uris.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    // Equal URIs keep the caller's order: the first gets the plain code, the next a later attempt.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return uris[a] < uris[b]; });
    std::vector<Codes> codes(uris.size());
    std::set<std::pair<OSType, OSType>> taken;
    for (std::size_t i : order) {
        const OSType manufacturer = codeOf(hostOf(uris[i]));
        for (unsigned attempt = 0;; ++attempt) {
            const OSType subType = codeOf(uris[i], attempt);
            // Only the pair must be unique, so the same subtype may appear under two
            // manufacturers.
            if (taken.insert({subType, manufacturer}).second) {
                codes[i] = {subType, manufacturer};
                break;
            }
        }
    }
    return codes;
}
