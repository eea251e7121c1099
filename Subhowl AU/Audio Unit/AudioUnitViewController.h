#pragma once

#include <any>
#include <memory>

#include "AUAudioUnitFactory.h"
#include "AUViewController.h"

class ParentController;

// The plug-in's factory and main view controller: it makes the instrument's unit when the host asks, embeds the
// instrument's main container filling its container view, and hands the unit's conductor to that container. The
// unit may come before or after the view loads; either way the container that is shown ends with the conductor.
//
// Its scene is the initial one of the storyboard "MainInterface" (registerScene()): a view of the container's
// size for the device's idiom, holding the container view.
class AudioUnitViewController : public AUViewController, public AUAudioUnitFactory {
public:
    static constexpr const char* storyboardName = "MainInterface";
    static constexpr const char* sceneIdentifier = "AudioUnitViewController";

    AudioUnitViewController() = default;

    // Registers the scene; the "Parent" storyboard must be registered too before the view loads.
    static void registerScene();

    // MARK: Fields
    const std::shared_ptr<AUAudioUnit>& audioUnit() const { return audioUnit_; }
    // Stores the unit only: a unit set before the view loads reaches the container when it loads.
    void setAudioUnit(std::shared_ptr<AUAudioUnit> unit) { audioUnit_ = std::move(unit); }
    std::shared_ptr<UIView> containerView() const { return containerView_.lock(); }
    void setContainerView(const std::shared_ptr<UIView>& view) { containerView_ = view; }
    std::shared_ptr<ParentController> parentControllerCache() const { return parentControllerCache_.lock(); }
    void setParentControllerCache(const std::shared_ptr<ParentController>& parent) { parentControllerCache_ = parent; }

    // A new container from the storyboard "Parent" for the device's idiom, kept in the (weak) cache.
    virtual std::shared_ptr<ParentController> parentController();

    // Makes the instrument's unit, stores it and hands its conductor to the container (cached or new).
    // Throws what making the unit throws; nothing is stored then.
    std::shared_ptr<AUAudioUnit> createAudioUnit(const AudioComponentDescription& componentDescription) override;

    void viewDidLoad() override;
    void prepare(UIStoryboardSegue& segue, const std::any& sender) override;

private:
    // The cached container, or a new one.
    std::shared_ptr<ParentController> cachedOrNewParent();
    // The unit's conductor to the container, when the unit is the instrument's.
    void handConductor(ParentController& parent) const;

    std::shared_ptr<AUAudioUnit> audioUnit_;
    std::weak_ptr<UIView> containerView_;
    std::weak_ptr<ParentController> parentControllerCache_;
};
