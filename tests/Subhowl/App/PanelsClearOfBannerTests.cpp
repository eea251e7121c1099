// Every panel the app shows under its silence banner (main, more, samples, about, presets), on the pad's layout and
// the phone's: while the app is silent, what the panel shows starts at or below the banner's bottom and ends inside
// the panel; once it plays again (the container gives its panels no insets), every view is where a container that
// never showed the banner puts it. Pictures for a person to look at in <build>/tests/banner/.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "FittingView.h"
#include "StandaloneAboutController.h"
#include "StandaloneScene.h"
#include "SubhowlPreset.h"
#include "UIButton.h"
#include "UILabel.h"
#include "UITableView.h"
#include "UITextView.h"

namespace {

struct Panel {
    ChildView which;
    const char* name;
};
constexpr Panel panels[] = {{ChildView::mainView, "main"},
                            {ChildView::moreView, "more"},
                            {ChildView::samplesView, "samples"},
                            {ChildView::aboutView, "about"},
                            {ChildView::presetsView, "presets"}};

std::string described(const UIView& view, const CGRect& where) {
    std::ostringstream text;
    if (const auto* label = dynamic_cast<const UILabel*>(&view)) text << "label \"" << label->text() << "\"";
    else if (const auto* button = dynamic_cast<const UIButton*>(&view))
        text << "button \"" << button->currentTitle().value_or("") << "\"";
    else text << typeid(view).name();
    text << " at y " << where.minY() << " to " << where.maxY();
    return text.str();
}

class PanelsClearOfBannerTests : public StandaloneScene {
protected:
    // The app's window on that layout with the real panels and three presets; with the banner, the app's own
    // container, which is silent here (no JACK server); without it, a container that never shows one.
    void start(bool phone, bool banner) {
        if (phone) {
            UIDevice::current().setUserInterfaceIdiom(UIUserInterfaceIdiom::phone);
            UIScreen::main().setBounds({0, 0, 812, 375});
        }
        if (!banner) SubhowlStoryboards::registerParent(nullptr, ParentScene::Deliverable::app);
        SubhowlStoryboards::registerPanels();
        StandaloneAboutController::registerScenes();
        useTheBuildsWaves();
        PresetsList::Presets made;
        for (const std::string name : {"First", "Second", "Third"}) {
            made.push_back(SubhowlPreset::make(name));
            made.back()->setPosition(std::int64_t(made.size()) - 1);
        }
        presets->setPresets(made);
        presets->setSortedPresets(made);
        writeSettings({{"firstRun", false}, {"launches", 5}});
        if (banner) launchApp();
        else launch();
        container->presetsController()->setPresetsList(presets);
        drain();
    }
    void restart() {
        TearDown();
        SetUp();
    }
    UIView& show(ChildView which) {
        container->showChildView(which);
        drain();
        window->layoutIfNeeded();
        return *container->topContainerView()->subviews().front();
    }

    // Where each view of the panel lies in the panel's points, in the tree's order; a list's or a text box's
    // insides are their own business.
    static std::vector<CGRect> layoutOf(const UIView& panel) {
        std::vector<CGRect> frames;
        const auto walk = [&](const auto& self, const UIView& view) -> void {
            frames.push_back(view.convert(view.bounds(), &panel));
            if (dynamic_cast<const UITableView*>(&view) || dynamic_cast<const UITextView*>(&view)) return;
            for (const auto& sub : view.subviews()) self(self, *sub);
        };
        walk(walk, panel);
        return frames;
    }

    // What the panel shows, in the window's points: its visible views (its ground and a fitting ground's content
    // box aside), each cut to its clipping ancestors; and which of them is highest.
    struct Shown {
        CGRect area = CGRect::null();
        std::string highest;
    };
    static Shown shownBy(const UIView& panel) {
        const auto* fitting = dynamic_cast<const FittingView*>(&panel);
        const UIView* box = fitting ? fitting->content().get() : nullptr;
        Shown shown;
        const auto walk = [&](const auto& self, const UIView& view, const CGRect& clip) -> void {
            if (view.isHidden() || view.alpha() <= 0) return;
            const CGRect where = view.convert(view.bounds(), nullptr).intersection(clip);
            if (where.isNull() || where.isEmpty()) return;
            if (&view != &panel && &view != box) {
                if (shown.area.isNull() || where.minY() < shown.area.minY()) shown.highest = described(view, where);
                shown.area = shown.area.unionWith(where);
            }
            for (const auto& sub : view.subviews()) self(self, *sub, view.clipsToBounds() ? where : clip);
        };
        walk(walk, panel, panel.convert(panel.bounds(), nullptr));
        return shown;
    }
};

TEST_F(PanelsClearOfBannerTests, WhileSilentNoPanelIsUnderTheBannerAndPlayingTheyTakeTheirWholeHeight) {
    for (const bool phone : {false, true}) {
        SCOPED_TRACE(phone ? "phone" : "pad");
        start(phone, false);
        std::map<ChildView, std::vector<CGRect>> unbannered;
        for (const auto& panel : panels) unbannered[panel.which] = layoutOf(show(panel.which));
        restart();

        start(phone, true);
        const auto banner = app()->silenceBanner();
        ASSERT_TRUE(banner && banner->superview()) << "the app is silent here: the banner is up";
        const CGRect covered = banner->convert(banner->bounds(), nullptr);
        for (const auto& panel : panels) {
            SCOPED_TRACE(panel.name);
            const UIView& view = show(panel.which);
            const CGRect ground = view.convert(view.bounds(), nullptr);
            ASSERT_LT(covered.minY(), ground.minY() + 1) << "the banner lies along the panels' top";
            const Shown shown = shownBy(view);
            EXPECT_GE(shown.area.minY(), covered.maxY() - 0.01) << "under the banner: " << shown.highest;
            EXPECT_LE(shown.area.maxY(), ground.maxY() + 0.01) << "pushed out of the panel";
            savePicture("banner", std::string(phone ? "phone_" : "pad_") + panel.name);
        }

        // Playing, the banner goes, and with it what the panels gave up to it.
        container->setPanelInsets({});
        for (const auto& panel : panels) {
            SCOPED_TRACE(panel.name);
            const auto now = layoutOf(show(panel.which));
            const auto& then = unbannered[panel.which];
            ASSERT_EQ(now.size(), then.size());
            for (std::size_t i = 0; i < now.size(); ++i)
                EXPECT_TRUE(std::abs(now[i].minX() - then[i].minX()) < 0.01 &&
                            std::abs(now[i].minY() - then[i].minY()) < 0.01 &&
                            std::abs(now[i].width() - then[i].width()) < 0.01 &&
                            std::abs(now[i].height() - then[i].height()) < 0.01)
                    << "view " << i << " at " << now[i].minX() << ", " << now[i].minY() << " size " << now[i].width()
                    << " x " << now[i].height() << "; with no banner ever: " << then[i].minX() << ", "
                    << then[i].minY() << " size " << then[i].width() << " x " << then[i].height();
        }
        restart();
    }
}

}  // namespace
