#pragma once

namespace SonorixUI {

// The outline of a button: corners of radius 3, or a pill (radius half the height).
enum class SXButtonStyle { standard, round };

}  // namespace SonorixUI
