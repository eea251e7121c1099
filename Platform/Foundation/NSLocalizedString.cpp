/*
 * Looks the text up in the main bundle, giving the key back when there is no bundle.
 */
#include "NSLocalizedString.h"

#include "Bundle.h"

std::string NSLocalizedString(const std::string& key, const std::string&) {
    auto bundle = Bundle::main();
    return bundle ? bundle->localizedString(key) : key;
}
