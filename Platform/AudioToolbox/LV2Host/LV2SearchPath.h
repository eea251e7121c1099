#pragma once

#include <string>
#include <vector>

// The folders searched for installed LV2 bundles: those of LV2_PATH (colon-separated) when it is set, else the
// user's ~/.lv2 and the system's folders, in that order. A leading "~" stands for $HOME. Read anew on every
// call, so that a program (or a test) that changes LV2_PATH is searched where it now points.
class LV2SearchPath {
public:
    static std::vector<std::string> folders();
    // The folders joined with ':', as lilv takes them.
    static std::string joined(const std::vector<std::string>& folders);
    // The folders searched when LV2_PATH is not set.
    static std::vector<std::string> defaultFolders();
};
