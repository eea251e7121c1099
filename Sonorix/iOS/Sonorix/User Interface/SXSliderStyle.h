#pragma once

namespace SonorixUI {

// The slider's indicator: as wide as the track is high and fully rounded, or a 20-point tab.
enum class SXSliderStyle { roundIndicator, tabIndicator };

}  // namespace SonorixUI
