#pragma once

#include <memory>
#include <string>

#include "NSException.h"

// The view an outlet holds; a scene that left it unconnected stops with an exception naming it.
template <typename V>
std::shared_ptr<V> connectedOutlet(const std::weak_ptr<V>& outlet, const char* panel, const char* name) {
    auto view = outlet.lock();
    if (!view)
        throw NSException(NSException::internalInconsistencyException,
                          std::string("The ") + panel + " panel's outlet " + name + " is not connected");
    return view;
}
