#pragma once

namespace SonorixUI {

// The look the stylist hands out: light (basic) or dark (midnight).
enum class SXTheme { basic, midnight };

}  // namespace SonorixUI
