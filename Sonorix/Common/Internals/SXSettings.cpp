#include "SXSettings.h"

const std::string& SXSettings::frameworkIdentifier() {
    static const std::string identifier = "org.subhowl.sonorix";
    return identifier;
}

const OSLog& SXSettings::general() {
    static const OSLog log(frameworkIdentifier(), "general");
    return log;
}

const OSLog& SXSettings::settings() {
    static const OSLog log(frameworkIdentifier(), "settings");
    return log;
}

const OSLog& SXSettings::midi() {
    static const OSLog log(frameworkIdentifier(), "midi");
    return log;
}

const OSLog& SXSettings::fileHandling() {
    static const OSLog log(frameworkIdentifier(), "fileHandling");
    return log;
}
