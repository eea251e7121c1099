#pragma once

#include <array>
#include <optional>
#include <string>

class UIDevice;

// The marketing name of the device's hardware identifier, which the screens compare with a few names to choose
// first-run defaults. The identifier is the machine field of the system's uname; on a desktop that is the
// architecture ("x86_64"), which names no device and is returned as it is. Computed on every read; any thread.
class UIDeviceModelName {
public:
    using MachineField = std::array<char, 256>;

    // The name for `device` (every device object gives the same).
    static std::string modelName(const UIDevice& device);
    // The table's name for an identifier; the identifier itself when no row holds it.
    static std::string name(const std::string& identifier);
    // The identifier text of a machine field: every byte but the zero bytes, in order (a byte of 128 or more
    // as the character of that code).
    static std::string identifier(const MachineField& machine);

    // A machine field used in place of the system's (none: the system's again).
    static void setMachineFieldForTesting(std::optional<MachineField> machine);
    static MachineField machineField(const std::string& identifier);

private:
    static MachineField systemMachineField();
};
