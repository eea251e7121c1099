#include "AudioUnitViewController.h"

#include <iostream>

#include "ParentController.h"
#include "ParentScene.h"
#include "SubhowlAudioUnit.h"
#include "UIDevice.h"
#include "UIStoryboard.h"

void AudioUnitViewController::registerScene() {
    UIStoryboard::registerScene(
        storyboardName, sceneIdentifier,
        [] {
            auto controller = std::make_shared<AudioUnitViewController>();
            controller->setViewBuilder([](UIViewController& owner) {
                const bool phone = UIDevice::current().userInterfaceIdiom() == UIUserInterfaceIdiom::phone;
                const CGRect bounds({0, 0}, ParentScene::size(phone, ParentScene::Deliverable::plugIn));
                auto root = std::make_shared<UIView>(bounds);
                auto container = std::make_shared<UIView>(bounds);
                container->setAutoresizingMask(UIViewAutoresizing::flexibleWidth |
                                               UIViewAutoresizing::flexibleHeight);
                root->addSubview(container);
                static_cast<AudioUnitViewController&>(owner).setContainerView(container);
                return root;
            });
            return std::static_pointer_cast<UIViewController>(controller);
        },
        true);
}

std::shared_ptr<ParentController> AudioUnitViewController::parentController() {
    auto storyboard = UIStoryboard::make("Parent");
    const bool phone = UIDevice::current().userInterfaceIdiom() == UIUserInterfaceIdiom::phone;
    auto parent = std::dynamic_pointer_cast<ParentController>(
        storyboard->instantiateViewController(phone ? "iPhoneParentController" : "ParentController"));
    parentControllerCache_ = parent;
    return parent;
}

std::shared_ptr<ParentController> AudioUnitViewController::cachedOrNewParent() {
    if (auto cached = parentControllerCache_.lock()) return cached;
    return parentController();
}

void AudioUnitViewController::handConductor(ParentController& parent) const {
    if (auto instrument = std::dynamic_pointer_cast<SubhowlAudioUnit>(audioUnit_))
        parent.setConductor(instrument->conductor());
}

std::shared_ptr<AUAudioUnit> AudioUnitViewController::createAudioUnit(
    const AudioComponentDescription& componentDescription) {
    std::cerr << "deboog: createAudioUnit with from AUVC" << std::endl;
    auto unit = std::make_shared<SubhowlAudioUnit>(componentDescription, 0);
    audioUnit_ = unit;
    if (auto parent = cachedOrNewParent()) handConductor(*parent);
    return unit;
}

void AudioUnitViewController::viewDidLoad() {
    AUViewController::viewDidLoad();
    std::cerr << "deboog: AU VC didLoad" << std::endl;
    auto parent = cachedOrNewParent();
    if (!parent) return;
    addChild(parent);
    if (auto container = containerView()) {
        auto view = parent->view();
        container->addSubview(view);
        view->setFrame(container->bounds());
        view->setAutoresizingMask(UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight);
    }
    parent->didMove(shared_from_this());
    if (audioUnit_) {
        if (auto shown = cachedOrNewParent()) handConductor(*shown);
    }
}

void AudioUnitViewController::prepare(UIStoryboardSegue&, const std::any&) {
    std::cerr << "deboog: AU VC prepare(for segue:" << std::endl;
}
