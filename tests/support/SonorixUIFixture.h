#pragma once

#include "SXStylist.h"
#include "UISceneFixture.h"

// The shared stylist as a new process has it: the midnight theme, and palette entry 1 handed out next.
inline void resetStylist() {
    auto& stylist = SonorixUI::SXStylist::sharedInstance();
    stylist.setCounter(0);
    stylist.setTheme(SonorixUI::SXTheme::midnight);
}

// A scene for the framework's UI module, with the stylist reset before and after each test.
class SonorixUIFixture : public UISceneFixture {
protected:
    void SetUp() override {
        UISceneFixture::SetUp();
        resetStylist();
    }
    void TearDown() override {
        resetStylist();
        UISceneFixture::TearDown();
    }
    // Adds the view to the root view and lays the scene out.
    template <typename View>
    std::shared_ptr<View> place(std::shared_ptr<View> view) {
        rootView()->addSubview(view);
        window->layoutIfNeeded();
        return view;
    }
};
