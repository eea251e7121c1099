#pragma once

#include <memory>
#include <string>

class UIViewController;

// A transition from one scene to another: made by the storyboard, handed to the source's prepare(for:sender:),
// then performed (the destination is presented by the source, modally or as a pop-over).
class UIStoryboardSegue {
public:
    enum class Kind { modal, popover };

    UIStoryboardSegue(std::string identifier, std::shared_ptr<UIViewController> source,
                      std::shared_ptr<UIViewController> destination, Kind kind = Kind::modal)
        : identifier_(std::move(identifier)), source_(std::move(source)), destination_(std::move(destination)), kind_(kind) {}
    virtual ~UIStoryboardSegue() = default;

    const std::string& identifier() const { return identifier_; }
    const std::shared_ptr<UIViewController>& source() const { return source_; }
    const std::shared_ptr<UIViewController>& destination() const { return destination_; }
    Kind kind() const { return kind_; }
    virtual void perform();

private:
    std::string identifier_;
    std::shared_ptr<UIViewController> source_;
    std::shared_ptr<UIViewController> destination_;
    Kind kind_;
};
