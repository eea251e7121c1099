#pragma once

// Controls driven off-screen: placed in the fixture's window, touched by fingers given in the control's own
// points, drawn into images that tests probe and write for a person to look at (<build>/tests/controls/*.png).

#include <algorithm>
#include <array>
#include <cmath>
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
#include "UIViewController.h"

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

// Pixels of the image unlike its most common colour (premultiplied, a twentieth apart in some component): what a
// render shows beyond its ground. A render with none is blank or one flat colour.
inline int inkPixels(const UIImage& image) {
    const CGImage& pixels = *image.cgImage();
    auto premultiplied = [](const CGColor& p) {
        return std::array<double, 4>{p.red * p.alpha, p.green * p.alpha, p.blue * p.alpha, p.alpha};
    };
    std::map<std::array<int, 4>, int> counts;
    for (int y = 0; y < pixels.height(); ++y)
        for (int x = 0; x < pixels.width(); ++x) {
            const auto c = premultiplied(pixels.pixel(x, y));
            ++counts[{int(c[0] * 40), int(c[1] * 40), int(c[2] * 40), int(c[3] * 40)}];
        }
    if (counts.empty()) return 0;
    const auto ground = std::max_element(counts.begin(), counts.end(),
                                         [](const auto& a, const auto& b) { return a.second < b.second; })->first;
    int ink = 0;
    for (int y = 0; y < pixels.height(); ++y)
        for (int x = 0; x < pixels.width(); ++x) {
            const auto c = premultiplied(pixels.pixel(x, y));
            bool unlike = false;
            for (size_t i = 0; i < 4; ++i) unlike = unlike || std::abs(c[i] - (ground[i] + 0.5) / 40) > 0.05;
            if (unlike) ++ink;
        }
    return ink;
}

// Renders laid out in labelled rows on a grey ground, written beside the other pictures. A control's cell must
// show it: a blank or flat render fails the test.
class ContactSheet {
public:
    void add(int row, const std::string& label, std::shared_ptr<UIImage> image) {
        EXPECT_GE(inkPixels(*image), 20) << label << " shows nothing";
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

    // Placed as a storyboard places it: made inside a scene that a view controller loads, which wakes it.
    template <typename View>
    std::shared_ptr<View> placeFromScene(std::shared_ptr<View> view) {
        auto scene = std::make_shared<UIViewController>();
        scene->setViewBuilder([view, bounds = rootView()->bounds()](UIViewController&) {
            auto root = std::make_shared<UIView>(bounds);
            root->addSubview(view);
            return root;
        });
        scene->loadViewIfNeeded();
        return place(view);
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
