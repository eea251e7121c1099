/*
 * Tells UIStoryboard how to make each screen and which segue leads to which scene. What is
 * registered are builder functions: a controller is made when its builder runs, and its view when
 * the view builder set on it runs. Pad and phone share a storyboard and differ by the "iPhone"
 * prefix of the identifier, which chooses the layout. The storyboard names, identifiers and segues
 * are plain strings, so a change here has to be matched wherever they are looked up.
 */
#include "SubhowlStoryboards.h"

#include "AboutController.h"
#include "InfoController.h"
#include "IntroController.h"
#include "KeySettingsScene.h"
#include "MIDITipsController.h"
#include "MainController.h"
#include "MainPanelScene.h"
#include "MoreController.h"
#include "MorePanelScene.h"
#include "PopUpKeySettingsController.h"
#include "PopUpMIDIController.h"
#include "PopUpMODController.h"
#include "PopUpVelocityController.h"
#include "ParentController.h"
#include "ParentScene.h"
#include "PresetSavePopOver.h"
#include "PresetsController.h"
#include "PresetsPanelScene.h"
#include "SamplesController.h"
#include "UIStoryboard.h"

namespace {

// A panel whose controller lays out its own scene, the same on every device.
template <typename Panel>
void registerPanel(const std::string& storyboard, const std::string& identifier, bool phoneScene = true) {
    // The cast gives the lambda the base pointer as its return type; the same builder serves both
    // identifiers.
    auto make = [] { return std::static_pointer_cast<UIViewController>(std::make_shared<Panel>()); };
    UIStoryboard::registerScene(storyboard, identifier, make, true);
    // Without a phone scene nothing is registered under the "iPhone" identifier, so that name must
    // not be asked for.
    if (phoneScene) UIStoryboard::registerScene(storyboard, "iPhone" + identifier, make);
}

// A parameter panel: its scene laid out for the pad and, under the "iPhone" identifier, for the phone.
template <typename Panel, typename Scene>
void registerParameterPanel(const std::string& storyboard, const std::string& identifier) {
    // Works in two steps: the outer call fixes the device, and the function it returns makes a new
    // panel at each call.
    auto scene = [](bool phone) {
        return [phone] {
            auto panel = std::make_shared<Panel>();
            // The view builder is given its controller as an argument. Capturing `panel` instead
            // would make the panel own a closure that owns the panel, and it would never be freed.
            // The static_cast holds because the builder is set on a Panel.
            panel->setViewBuilder(
                [phone](UIViewController& controller) { return Scene::build(static_cast<Panel&>(controller), phone); });
            return std::static_pointer_cast<UIViewController>(panel);
        };
    };
    UIStoryboard::registerScene(storyboard, identifier, scene(false), true);
    UIStoryboard::registerScene(storyboard, "iPhone" + identifier, scene(true));
}

// A screen shown over the whole window from one of the pop-overs.
void registerModal(const std::string& identifier, const std::string& segue, UIStoryboard::SceneBuilder make) {
    // The segue names its target by identifier, so both calls have to use the same one and the
    // same storyboard.
    UIStoryboard::registerScene("Parent", identifier, std::move(make));
    UIStoryboard::registerSegue("Parent", segue, identifier, UIStoryboardSegue::Kind::modal);
}

}  // namespace

void SubhowlStoryboards::registerAll(ContainerFactory makeContainer, ParentScene::Deliverable deliverable) {
    registerParent(std::move(makeContainer), deliverable);
    registerPanels();
    registerIntro(deliverable);
}

void SubhowlStoryboards::registerParent(ContainerFactory makeContainer, ParentScene::Deliverable deliverable) {
    // An empty factory is replaced before the lambdas copy it; calling an empty std::function
    // would throw when the scene is made.
    if (!makeContainer) makeContainer = [] { return std::make_shared<ParentController>(); };
    auto scene = [makeContainer, deliverable](bool phone) {
        return [makeContainer, phone, deliverable] {
            auto container = makeContainer();
            // A custom factory may return a subclass of ParentController, which the cast to
            // ParentController& still fits.
            container->setViewBuilder([phone, deliverable](UIViewController& controller) {
                return ParentScene::build(static_cast<ParentController&>(controller), phone, deliverable);
            });
            return std::static_pointer_cast<UIViewController>(container);
        };
    };
    // The last argument marks the pad's scene as the storyboard's initial one; the phone's has to
    // be asked for by its identifier.
    UIStoryboard::registerScene("Parent", "ParentController", scene(false), true);
    UIStoryboard::registerScene("Parent", "iPhoneParentController", scene(true));
    // The pop-over twin of registerModal: one scene and the segue that opens it, differing only in
    // the segue's kind.
    auto popUp = [](const std::string& identifier, const std::string& segue, UIStoryboard::SceneBuilder make) {
        UIStoryboard::registerScene("Parent", identifier, std::move(make));
        UIStoryboard::registerSegue("Parent", segue, identifier, UIStoryboardSegue::Kind::popover);
    };
    popUp("PopUpKeySettingsController", "SegueToKeySettingsPopOver",
          [] { return std::make_shared<PopUpKeySettingsController>(); });
    popUp("PopUpMIDIController", "SegueToSettingsPopOver", [] { return std::make_shared<PopUpMIDIController>(); });
    popUp("PopUpVelocityController", "SegueToVelocityPopOver",
          [] { return std::make_shared<PopUpVelocityController>(); });
    popUp("PopUpMODController", "SegueToMod", [] { return std::make_shared<PopUpMODController>(); });
    // This segue's name is a constant of KeySettingsScene, so the two sides cannot drift apart as
    // separate literals could.
    registerModal("InfoController", KeySettingsScene::infoSegue, [] { return std::make_shared<InfoController>(); });
    registerModal("MIDITipsController", "SegueToMIDITips", [] { return std::make_shared<MIDITipsController>(); });
}

void SubhowlStoryboards::registerPanels() {
    registerParameterPanel<MainController, MainPanelScene>("MainPanel", "MainController");
    registerParameterPanel<MoreController, MorePanelScene>("MorePanel", "MoreController");
    registerParameterPanel<PresetsController, PresetsPanelScene>("PresetsPanel", "PresetsController");
    UIStoryboard::registerScene("PresetsPanel", "PresetSavePopOver", [] { return std::make_shared<PresetSavePopOver>(); });
    // Saving and editing open the same scene, so its controller has to learn from elsewhere which
    // of the two segues brought it up.
    UIStoryboard::registerSegue("PresetsPanel", "SegueToSave", "PresetSavePopOver", UIStoryboardSegue::Kind::popover);
    UIStoryboard::registerSegue("PresetsPanel", "SegueToEdit", "PresetSavePopOver", UIStoryboardSegue::Kind::popover);
    // The samples panel gets no "iPhone" identifier.
    registerPanel<SamplesController>("Samples", "SamplesController", false);
    registerPanel<AboutController>("About", "AboutController");
}

void SubhowlStoryboards::registerIntro(ParentScene::Deliverable deliverable) {
    // Registered in "MainPanel", the storyboard of the segue that shows it; the builder keeps its
    // own copy of the deliverable for when it runs later.
    UIStoryboard::registerScene("MainPanel", "IntroController",
                                [deliverable] { return std::make_shared<IntroController>(deliverable); });
    UIStoryboard::registerSegue("MainPanel", "SegueToIntro", "IntroController", UIStoryboardSegue::Kind::modal);
}
