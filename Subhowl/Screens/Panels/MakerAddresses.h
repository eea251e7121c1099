#pragma once

#include <optional>
#include <string>

// The maker's name and where the maker can be reached: the contact mail address and the web address, settings of
// the build (SUBHOWL_MAKER_NAME, SUBHOWL_CONTACT_MAIL and SUBHOWL_WEB_ADDRESS in CMake).
class MakerAddresses {
public:
    static std::string makerName();
    static std::string contactMail();
    static std::string webAddress();
    // The web address when it forms an absolute URL (a scheme, "://", then no blanks or control characters);
    // none otherwise.
    static std::optional<std::string> webURL();
    static std::optional<std::string> url(const std::string& text);
};
