/*
 * Composes the printed text once, at construction, so what() only hands out a pointer.
 */
#include "NSException.h"

#include <utility>

// The text is built from the members, as the parameters are already moved from; this relies on
// description_ being declared last.
NSException::NSException(std::string name, std::string reason)
    : name_(std::move(name)), reason_(std::move(reason)), description_(name_ + ": " + reason_) {}

NSException::NSException(std::string name) : name_(std::move(name)), hasReason_(false), description_(name_) {}
