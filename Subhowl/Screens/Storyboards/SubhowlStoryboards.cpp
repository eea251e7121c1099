#include "SubhowlStoryboards.h"

#include "AboutController.h"
#include "IntroController.h"
#include "MainController.h"
#include "MoreController.h"
#include "PanelScene.h"
#include "ParentController.h"
#include "ParentScene.h"
#include "PresetsController.h"
#include "SamplesController.h"
#include "UIStoryboard.h"

namespace {

template <typename Panel>
void registerPanel(const std::string& storyboard, const std::string& identifier, const std::string& name,
                   bool phoneScene = true) {
    auto make = [name] {
        auto panel = std::make_shared<Panel>();
        panel->setViewBuilder([name](UIViewController&) { return PanelScene::build(name); });
        return std::static_pointer_cast<UIViewController>(panel);
    };
    UIStoryboard::registerScene(storyboard, identifier, make, true);
    if (phoneScene) UIStoryboard::registerScene(storyboard, "iPhone" + identifier, make);
}

}  // namespace

void SubhowlStoryboards::registerAll(ContainerFactory makeContainer) {
    registerParent(std::move(makeContainer));
    registerPanels();
}

void SubhowlStoryboards::registerParent(ContainerFactory makeContainer) {
    if (!makeContainer) makeContainer = [] { return std::make_shared<ParentController>(); };
    auto scene = [makeContainer](bool phone) {
        return [makeContainer, phone] {
            auto container = makeContainer();
            container->setViewBuilder([phone](UIViewController& controller) {
                return ParentScene::build(static_cast<ParentController&>(controller), phone);
            });
            return std::static_pointer_cast<UIViewController>(container);
        };
    };
    UIStoryboard::registerScene("Parent", "ParentController", scene(false), true);
    UIStoryboard::registerScene("Parent", "iPhoneParentController", scene(true));
}

void SubhowlStoryboards::registerPanels() {
    registerPanel<MainController>("MainPanel", "MainController", "Main");
    registerPanel<MoreController>("MorePanel", "MoreController", "More");
    registerPanel<PresetsController>("PresetsPanel", "PresetsController", "Presets");
    registerPanel<SamplesController>("Samples", "SamplesController", "Samples", false);
    registerPanel<AboutController>("About", "AboutController", "About");
    UIStoryboard::registerScene("MainPanel", "IntroController", [] { return std::make_shared<IntroController>(); });
    UIStoryboard::registerSegue("MainPanel", "SegueToIntro", "IntroController", UIStoryboardSegue::Kind::modal);
}
