#pragma once

// The instrument's plug-in URI, as its bundle declares it.
inline constexpr const char* kSubhowlURI = "urn:subhowl:instrument";
