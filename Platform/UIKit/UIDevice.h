#pragma once

#include <string>

enum class UIUserInterfaceIdiom { unspecified = -1, phone = 0, pad = 1 };

// The device the app runs on. The interface idiom picks the phone or the tablet layout; on the desktop it is a
// setting, the tablet layout by default.
class UIDevice {
public:
    static UIDevice& current();
    UIUserInterfaceIdiom userInterfaceIdiom() const { return idiom_; }
    void setUserInterfaceIdiom(UIUserInterfaceIdiom idiom) { idiom_ = idiom; }
    std::string model() const { return "Linux"; }
    std::string systemName() const { return "Linux"; }

private:
    UIUserInterfaceIdiom idiom_ = UIUserInterfaceIdiom::pad;
};
