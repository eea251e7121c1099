#pragma once

#include <optional>
#include <string>

// Where the maker can be reached: the contact mail address and the web address, both settings of the build
// (SUBHOWL_CONTACT_MAIL and SUBHOWL_WEB_ADDRESS in CMake).
class MakerAddresses {
public:
    static std::string contactMail();
    static std::string webAddress();
    // The web address when it forms an absolute URL (a scheme, "://", then no blanks or control characters);
    // none otherwise.
    static std::optional<std::string> webURL();
    static std::optional<std::string> url(const std::string& text);
};
