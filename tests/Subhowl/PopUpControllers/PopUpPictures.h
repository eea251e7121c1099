#pragma once

#include <filesystem>
#include <string>

#include "BuildTreePaths.h"
#include "DispatchQueue.h"
#include "RenderProbe.h"
#include "UIWindow.h"

// The window as it shows a pop-over, drawn for a person to look at (<build>/tests/popovers/<name>.png).
inline void writePopOverPicture(UIWindow& window, const std::string& name) {
    DispatchQueue::main().drain();
    window.layoutIfNeeded();
    const auto folder = std::filesystem::path(SX_TEST_BINARY_DIR) / "popovers";
    std::filesystem::create_directories(folder);
    RenderProbe::writePNG(*RenderProbe::render(window, 1), (folder / (name + ".png")).string());
}
