/*
 * Hands the base class a builder that makes the samples scene's view when called.
 */
#include "SamplesController.h"

#include "SamplesScene.h"

SamplesController::SamplesController() {
    setViewBuilder([](UIViewController&) { return SamplesScene::build(); });
}

void SamplesController::viewWillAppear(bool animated) { UIViewController::viewWillAppear(animated); }
