#pragma once

#include <functional>
#include <memory>

#include "ParentScene.h"

class ParentController;

// The instrument's storyboards: "Parent" (the main container, its initial scene "ParentController" and the
// phone's "iPhoneParentController"), the panels' "MainPanel", "MorePanel", "PresetsPanel", "Samples" and "About"
// with their pad and phone identifiers, the presets panel's save pop-over ("SegueToSave", "SegueToEdit"), and the
// intro that "SegueToIntro" of the main panel shows.
class SubhowlStoryboards {
public:
    using ContainerFactory = std::function<std::shared_ptr<ParentController>()>;

    // Registers every scene; the container's scenes make their controller with `makeContainer` (none: a plain
    // ParentController, the plug-in's), and they and the intro are made for the deliverable.
    static void registerAll(ContainerFactory makeContainer = nullptr,
                            ParentScene::Deliverable deliverable = ParentScene::Deliverable::plugIn);
    static void registerParent(ContainerFactory makeContainer = nullptr,
                               ParentScene::Deliverable deliverable = ParentScene::Deliverable::plugIn);
    static void registerPanels();
    // The intro as the deliverable shows it.
    static void registerIntro(ParentScene::Deliverable deliverable = ParentScene::Deliverable::plugIn);
};
