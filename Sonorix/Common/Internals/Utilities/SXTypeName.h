#pragma once

#include <string>
#include <typeinfo>

// The unqualified name of a C++ type as written in its declaration ("SXMoogLadder" for
// Sonorix::SXMoogLadder), for registration names and console lines.
std::string SXTypeName(const std::type_info& type);

template <typename T>
std::string SXTypeName() {
    return SXTypeName(typeid(T));
}
