/*
 * Keeps one process-wide table of scene builders and segues by storyboard name, and makes
 * controllers from it. A storyboard object holds just its name and looks its entry up at each
 * call, so scenes registered after it was made are found too. A segue builds its destination the
 * same way as a scene that is asked for directly.
 */
#include "UIStoryboard.h"

#include "NSException.h"
#include "UIControl.h"
#include "UIPopoverPresentationController.h"
#include "UIView.h"
#include "UIViewController.h"

// The map is made on the first call, so static initialisers in other files can register scenes
// whatever order they run in.
std::map<std::string, UIStoryboard::Entry>& UIStoryboard::registry() {
    static std::map<std::string, Entry> storyboards;
    return storyboards;
}

// Registering an identifier again replaces its builder, and the last scene registered as initial
// wins.
void UIStoryboard::registerScene(const std::string& storyboard, const std::string& identifier, SceneBuilder builder,
                                 bool initial) {
    auto& entry = registry()[storyboard];
    entry.scenes[identifier] = std::move(builder);
    if (initial) entry.initial = identifier;
}

// The destination stays a mere identifier until the segue is made, so its scene may be registered
// afterwards.
void UIStoryboard::registerSegue(const std::string& storyboard, const std::string& identifier,
                                 const std::string& destinationIdentifier, UIStoryboardSegue::Kind kind) {
    registry()[storyboard].segues[identifier] = {destinationIdentifier, kind};
}

void UIStoryboard::unregister(const std::string& storyboard) { registry().erase(storyboard); }

std::shared_ptr<UIStoryboard> UIStoryboard::make(const std::string& name) {
    if (!registry().contains(name))
        throw NSException(NSException::invalidArgumentException, "Could not find a storyboard named '" + name + "'");
    return std::make_shared<UIStoryboard>(name);
}

std::shared_ptr<UIViewController> UIStoryboard::instantiateViewController(const std::string& identifier) {
    auto& scenes = registry()[name_].scenes;
    auto it = scenes.find(identifier);
    std::shared_ptr<UIViewController> controller = it != scenes.end() && it->second ? it->second() : nullptr;
    if (!controller)
        throw NSException(NSException::invalidArgumentException,
                          "Storyboard (" + name_ + ") doesn't contain a view controller with identifier '" + identifier + "'");
    // Set before awakeFromNib so that the controller can already reach its storyboard there.
    // shared_from_this needs this object to be owned by a shared_ptr, as the one from make is.
    controller->storyboard_ = shared_from_this();
    controller->storyboardIdentifier_ = identifier;
    controller->awakeFromNib();
    return controller;
}

std::shared_ptr<UIViewController> UIStoryboard::instantiateInitialViewController() {
    const std::string initial = registry()[name_].initial;
    return initial.empty() ? nullptr : instantiateViewController(initial);
}

std::vector<std::string> UIStoryboard::identifiers() const {
    std::vector<std::string> out;
    for (const auto& [id, builder] : registry()[name_].scenes) out.push_back(id);
    return out;
}

bool UIStoryboard::hasSegue(const std::string& identifier) const {
    // Unlike operator[], find adds no entry for an unknown name.
    const auto entry = registry().find(name_);
    return entry != registry().end() && entry->second.segues.count(identifier) > 0;
}

std::shared_ptr<UIStoryboardSegue> UIStoryboard::makeSegue(const std::string& identifier,
                                                           const std::shared_ptr<UIViewController>& source,
                                                           const std::any& sender) {
    const auto& segues = registry()[name_].segues;
    auto it = segues.find(identifier);
    if (it == segues.end()) return nullptr;
    // A copy, so that it stays valid even if the scene's builder changes the registry.
    const SegueEntry segue = it->second;
    auto destination = instantiateViewController(segue.destination);
    if (segue.kind == UIStoryboardSegue::Kind::popover) {
        destination->setModalPresentationStyle(UIModalPresentationStyle::popover);
        std::shared_ptr<UIView> anchor;
        // any_cast matches the exact type held: a sender stored as a shared_ptr to a UIButton
        // matches neither form, so the source's view becomes the anchor, as it does for a null or
        // empty sender.
        if (auto v = std::any_cast<std::shared_ptr<UIView>>(&sender)) anchor = *v;
        else if (auto c = std::any_cast<std::shared_ptr<UIControl>>(&sender)) anchor = *c;
        if (!anchor && source) anchor = source->view();
        destination->popoverPresentationController()->setSourceView(anchor);
    }
    return std::make_shared<UIStoryboardSegue>(identifier, source, destination, segue.kind);
}
