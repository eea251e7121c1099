#include "MachTime.h"

kern_return_t mach_timebase_info(mach_timebase_info_t info) {
    if (!info) return 4;  // KERN_INVALID_ARGUMENT
    info->numer = 1;
    info->denom = 1;
    return KERN_SUCCESS;
}
