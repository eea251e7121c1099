#pragma once

#include <string>

// The text for `key` in the main bundle's default strings table, the key itself when there is none. The comment
// is for translators only.
std::string NSLocalizedString(const std::string& key, const std::string& comment = {});
