#pragma once

// Controls driven off-screen: placed in the fixture's window, touched by fingers given in the control's own
// points, drawn into images that tests probe and write for a person to look at (<build>/tests/controls/*.png).

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BuildTreePaths.h"
#include "Drawing Kits/KitRenders.h"
#include "RenderProbe.h"
#include "BuildTreeBundles.h"
#include "UIImage.h"
#include "UISceneFixture.h"
#include "UITouch.h"

namespace ControlRenders {

inline std::filesystem::path folder() {
    auto f = std::filesystem::path(SX_TEST_BINARY_DIR) / "controls";
    std::filesystem::create_directories(f);
    return f;
}

inline void write(const UIImage& image, const std::string& name) {
    RenderProbe::writePNG(image, (folder() / (name + ".png")).string());
}

// The view drawn alone at two pixels a point, on a transparent ground.
inline std::shared_ptr<UIImage> render(UIView& view, CGFloat scale = 2) { return RenderProbe::render(view, scale); }

// The colour at a point of the view's own coordinates in an image rendered at `scale`.
inline CGColor at(const UIImage& image, CGPoint p, CGFloat scale = 2) {
    return RenderProbe::pixel(image, int(p.x * scale), int(p.y * scale));
}

// Renders laid out in labelled rows on a grey ground, written beside the other pictures.
class ContactSheet {
public:
    void add(int row, const std::string& label, std::shared_ptr<UIImage> image) {
        sheet_.add(row, label, std::move(image));
    }
    void write(const std::string& name) const { sheet_.write(name, folder()); }

private:
    KitRenders::ContactSheet sheet_;
};

}  // namespace ControlRenders

// The fixture's window with the images the build generates as named images, and fingers by number.
class ControlScene : public UISceneFixture {
protected:
    void SetUp() override {
        UISceneFixture::SetUp();
        UIImage::setResourceFolder(BuildTreeBundles::resourcesDirectory().string());
    }
    void TearDown() override {
        fingers.clear();
        UIImage::setResourceFolder("");
        UISceneFixture::TearDown();
    }

    template <typename View>
    std::shared_ptr<View> place(std::shared_ptr<View> view) {
        rootView()->addSubview(view);
        return view;
    }

    CGPoint inWindow(const UIView& view, CGPoint p) const { return view.convert(p, nullptr); }

    // Fingers, each at a point of `view`.
    void down(const UIView& view, int finger, CGPoint p) { fingers[finger] = window->touchDown(inWindow(view, p)); }
    void downTogether(const UIView& view, const std::vector<std::pair<int, CGPoint>>& points) {
        std::vector<CGPoint> where;
        for (const auto& [finger, p] : points) where.push_back(inWindow(view, p));
        const auto touches = window->beginTouches(where);
        for (size_t i = 0; i < points.size(); ++i) fingers[points[i].first] = touches[i];
    }
    void move(const UIView& view, int finger, CGPoint p) { window->touchMove(fingers.at(finger), inWindow(view, p)); }
    void up(int finger) {
        auto touch = fingers.at(finger);
        window->touchUp(touch, touch->location(nullptr));
        fingers.erase(finger);
    }
    void cancel(const std::vector<int>& which) {
        std::vector<std::shared_ptr<UITouch>> touches;
        for (int finger : which) touches.push_back(fingers.at(finger));
        window->cancelTouches(touches);
        for (int finger : which) fingers.erase(finger);
    }
    void tap(const UIView& view, CGPoint p) {
        down(view, 0, p);
        up(0);
    }

    std::map<int, std::shared_ptr<UITouch>> fingers;
};
