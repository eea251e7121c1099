/*
 * Defines the one counter that the whole process shares.
 */
#include "AUArrivalCount.h"

AUArrivalCount::Line AUArrivalCount::count_;
