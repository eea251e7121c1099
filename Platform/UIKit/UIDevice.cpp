/*
 * Provides the single shared device, built on first use.
 */
#include "UIDevice.h"

UIDevice& UIDevice::current() {
    static UIDevice device;
    return device;
}
