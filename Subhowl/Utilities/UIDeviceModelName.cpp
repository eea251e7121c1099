/*
 * Turns the system's machine field into a marketing name in three steps: fetch the field, reduce
 * it to text, look the text up in a table. A field injected for tests takes the place of the
 * system's in the first step, and the other two run the same either way. The injected field is the
 * only state that changes, and a mutex guards it.
 */
#include "UIDeviceModelName.h"

#include "UIDevice.h"

#include <sys/utsname.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace {

// Each row: the identifiers of one name.
const std::vector<std::pair<std::vector<const char*>, const char*>>& rows() {
    // Built at the first call and not changed afterwards, so threads can read it without a lock.
    // An identifier belongs in one row only, since the first match wins.
    static const std::vector<std::pair<std::vector<const char*>, const char*>> table{
        {{"iPod5,1"}, "iPod Touch 5"},
        {{"iPod7,1"}, "iPod Touch 6"},
        {{"iPhone3,1", "iPhone3,2", "iPhone3,3"}, "iPhone 4"},
        {{"iPhone4,1"}, "iPhone 4s"},
        {{"iPhone5,1", "iPhone5,2"}, "iPhone 5"},
        {{"iPhone5,3", "iPhone5,4"}, "iPhone 5c"},
        {{"iPhone6,1", "iPhone6,2"}, "iPhone 5s"},
        {{"iPhone7,2"}, "iPhone 6"},
        {{"iPhone7,1"}, "iPhone 6 Plus"},
        {{"iPhone8,1"}, "iPhone 6s"},
        {{"iPhone8,2"}, "iPhone 6s Plus"},
        {{"iPhone9,1", "iPhone9,3"}, "iPhone 7"},
        {{"iPhone9,2", "iPhone9,4"}, "iPhone 7 Plus"},
        {{"iPhone8,4"}, "iPhone SE"},
        {{"iPhone10,1", "iPhone10,4"}, "iPhone 8"},
        {{"iPhone10,2", "iPhone10,5"}, "iPhone 8 Plus"},
        {{"iPhone10,3", "iPhone10,6"}, "iPhone X"},
        {{"iPhone11,2"}, "iPhone XS"},
        {{"iPhone11,4", "iPhone11,6"}, "iPhone XS Max"},
        {{"iPhone11,8"}, "iPhone XR"},
        {{"iPad2,1", "iPad2,2", "iPad2,3", "iPad2,4"}, "iPad 2"},
        {{"iPad3,1", "iPad3,2", "iPad3,3"}, "iPad 3"},
        {{"iPad3,4", "iPad3,5", "iPad3,6"}, "iPad 4"},
        {{"iPad4,1", "iPad4,2", "iPad4,3"}, "iPad Air"},
        {{"iPad5,3", "iPad5,4"}, "iPad Air 2"},
        {{"iPad6,11", "iPad6,12"}, "iPad 5"},
        {{"iPad7,5", "iPad7,6"}, "iPad 6"},
        {{"iPad2,5", "iPad2,6", "iPad2,7"}, "iPad Mini"},
        {{"iPad4,4", "iPad4,5", "iPad4,6"}, "iPad Mini 2"},
        {{"iPad4,7", "iPad4,8", "iPad4,9"}, "iPad Mini 3"},
        {{"iPad5,1", "iPad5,2"}, "iPad Mini 4"},
        {{"iPad6,3", "iPad6,4"}, "iPad Pro 9.7 Inch"},
        {{"iPad6,7", "iPad6,8"}, "iPad Pro 12.9 Inch"},
        {{"iPad7,1", "iPad7,2"}, "iPad Pro (12.9-inch) (2nd generation)"},
        {{"iPad7,3", "iPad7,4"}, "iPad Pro (10.5-inch)"},
        {{"iPad8,1", "iPad8,2", "iPad8,3", "iPad8,4"}, "iPad Pro (11-inch)"},
        {{"iPad8,5", "iPad8,6", "iPad8,7", "iPad8,8"}, "iPad Pro (12.9-inch) (3rd generation)"},
        {{"AppleTV5,3"}, "Apple TV"},
        {{"AppleTV6,2"}, "Apple TV 4K"},
        {{"AudioAccessory1,1"}, "HomePod"},
    };
    return table;
}

std::mutex injectedMutex;
// Hold injectedMutex while using the returned reference. Being a local static, the field is made
// at its first use.
std::optional<UIDeviceModelName::MachineField>& injected() {
    static std::optional<UIDeviceModelName::MachineField> field;
    return field;
}

}  // namespace

std::string UIDeviceModelName::modelName(const UIDevice&) {
    std::optional<MachineField> machine;
    {
        // Only the copy is made under the lock; uname and the lookup work on that copy, so a test
        // changing the field meanwhile cannot disturb them.
        std::lock_guard lock(injectedMutex);
        machine = injected();
    }
    return name(identifier(machine ? *machine : systemMachineField()));
}

// Compares whole strings, case included: "iPhone10,6" gives "iPhone X", while "x86_64" matches no
// row and comes back unchanged.
std::string UIDeviceModelName::name(const std::string& identifier) {
    for (const auto& [identifiers, name] : rows())
        for (const char* candidate : identifiers)
            if (identifier == candidate) return name;
    return identifier;
}

std::string UIDeviceModelName::identifier(const MachineField& machine) {
    std::string text;
    for (char c : machine) {
        // char may be signed, and then a byte of 128 or more would be negative and pass the test
        // for ASCII below.
        const auto byte = static_cast<unsigned char>(c);
        // A zero byte is skipped, not taken as the end, so text after one is still read.
        if (byte == 0) continue;
        if (byte < 0x80) {
            text += char(byte);
        } else {  // the character of that code, in UTF-8
            // Two bytes are enough for codes up to 255: 0xE9 becomes 0xC3 0xA9.
            text += char(0xC0 | (byte >> 6));
            text += char(0x80 | (byte & 0x3F));
        }
    }
    return text;
}

void UIDeviceModelName::setMachineFieldForTesting(std::optional<MachineField> machine) {
    std::lock_guard lock(injectedMutex);
    injected() = machine;
}

// Text beyond 256 bytes is cut. A text that fills the field leaves no closing zero, which
// identifier() does not need, as it goes by the array's size.
UIDeviceModelName::MachineField UIDeviceModelName::machineField(const std::string& identifier) {
    MachineField field{};
    std::memcpy(field.data(), identifier.data(), std::min(identifier.size(), field.size()));
    return field;
}

UIDeviceModelName::MachineField UIDeviceModelName::systemMachineField() {
    MachineField field{};
    utsname system{};
    // The size of `machine` differs between systems, so the copy stops at the smaller of the two.
    // If uname fails, the field stays all zeros and the name comes out empty.
    if (uname(&system) == 0) std::memcpy(field.data(), system.machine, std::min(sizeof system.machine, field.size()));
    return field;
}
