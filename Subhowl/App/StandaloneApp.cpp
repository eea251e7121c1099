/*
 * Takes the app from its command line to its exit status in a fixed order: the options apply
 * before scenes are registered, the shared storyboards come before the app's own panels, and the
 * application main runs last.
 */
#include "StandaloneApp.h"

#include "AppDelegate.h"
#include "AppOptions.h"
#include "StandaloneAboutController.h"
#include "StandaloneParentController.h"
#include "StandalonePopUpMIDIController.h"
#include "SubhowlStoryboards.h"
#include "UIApplication.h"

int StandaloneApp::run(int argc, char** argv) {
    AppOptions options;
    if (auto status = AppOptions::handle(argc, argv, options)) return *status;
    options.apply();
    SubhowlStoryboards::registerAll([] { return std::make_shared<StandaloneParentController>(); },
                                    ParentScene::Deliverable::app);
    StandaloneAboutController::registerScenes();
    StandalonePopUpMIDIController::registerScene();
    return UIApplicationMain(argc, argv, std::make_shared<AppDelegate>());
}
