#pragma once

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "UIStoryboardSegue.h"

class UIViewController;

// Storyboards as code: a registry of scene builders by storyboard name and identifier. A builder makes the scene's
// controller and gives it its view builder (the view tree with outlets and actions). Each storyboard may name an
// initial scene and segues by identifier, each leading to a scene shown modally or as a pop-over.
class UIStoryboard : public std::enable_shared_from_this<UIStoryboard> {
public:
    using SceneBuilder = std::function<std::shared_ptr<UIViewController>()>;

    static void registerScene(const std::string& storyboard, const std::string& identifier, SceneBuilder builder,
                              bool initial = false);
    static void registerSegue(const std::string& storyboard, const std::string& identifier,
                              const std::string& destinationIdentifier, UIStoryboardSegue::Kind kind);
    // Forgets a storyboard (tests).
    static void unregister(const std::string& storyboard);

    // The storyboard of that name; throws NSException (invalid argument) when there is none.
    static std::shared_ptr<UIStoryboard> make(const std::string& name);

    const std::string& name() const { return name_; }
    // A new controller of the scene; throws NSException (invalid argument) for an unknown identifier.
    std::shared_ptr<UIViewController> instantiateViewController(const std::string& identifier);
    // The initial scene's controller, or nullptr when the storyboard names none.
    std::shared_ptr<UIViewController> instantiateInitialViewController();
    std::vector<std::string> identifiers() const;

    // The segue of that identifier from `source`, its destination made and set up (a pop-over's source is the
    // sender when it is a view, else the source's view); nullptr when the storyboard has no such segue.
    std::shared_ptr<UIStoryboardSegue> makeSegue(const std::string& identifier,
                                                 const std::shared_ptr<UIViewController>& source, const std::any& sender);
    bool hasSegue(const std::string& identifier) const;

    explicit UIStoryboard(std::string name) : name_(std::move(name)) {}

private:
    struct SegueEntry {
        std::string destination;
        UIStoryboardSegue::Kind kind;
    };
    struct Entry {
        std::map<std::string, SceneBuilder> scenes;
        std::string initial;
        std::map<std::string, SegueEntry> segues;
    };
    static std::map<std::string, Entry>& registry();

    std::string name_;
};
