#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ParentScene.h"
#include "UIViewController.h"

class UIButton;

// The first-run screen over the whole window: how to play, and a button that closes it. The app is played from
// its keyboard and the JACK MIDI input; the plug-in, which shows no keyboard, from its host's MIDI track.
class IntroController : public UIViewController {
public:
    explicit IntroController(ParentScene::Deliverable deliverable = ParentScene::Deliverable::plugIn)
        : deliverable_(deliverable) {}

    static const std::string& title();
    static const std::vector<std::string>& lines(ParentScene::Deliverable deliverable);
    const std::vector<std::string>& lines() const { return lines(deliverable_); }

    void loadView() override;
    std::shared_ptr<UIButton> closeButton() const { return closeButton_.lock(); }
    void closeTapped();

private:
    ParentScene::Deliverable deliverable_;
    std::weak_ptr<UIButton> closeButton_;
};
