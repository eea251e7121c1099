#pragma once

#include <memory>

#include "CGGeometry.h"

class UIView;

enum class NSLayoutAttribute { width, height };

// A view's width or height held at a constant. These are the only constraints the stand-in knows: stack views
// size their arranged views by them, and there is no general solver.
//
//   view->widthAnchor().constraint(400)->setActive(true);
class NSLayoutConstraint : public std::enable_shared_from_this<NSLayoutConstraint> {
public:
    NSLayoutConstraint(std::weak_ptr<UIView> item, NSLayoutAttribute attribute, CGFloat constant)
        : item_(std::move(item)), attribute_(attribute), constant_(constant) {}

    std::shared_ptr<UIView> firstItem() const { return item_.lock(); }
    NSLayoutAttribute firstAttribute() const { return attribute_; }
    CGFloat constant() const { return constant_; }
    // The view's superview lays out again.
    void setConstant(CGFloat constant);
    bool isActive() const { return active_; }
    // Active, the constraint is one of its view's constraints; inactive, it is not. Only a constraint held in a
    // shared pointer (as a dimension makes them) can join its view.
    void setActive(bool active);

private:
    void relayout() const;

    std::weak_ptr<UIView> item_;
    NSLayoutAttribute attribute_;
    CGFloat constant_;
    bool active_ = false;
};

// What a view's widthAnchor and heightAnchor give: the maker of its constant size constraints.
class NSLayoutDimension {
public:
    NSLayoutDimension(std::weak_ptr<UIView> item, NSLayoutAttribute attribute)
        : item_(std::move(item)), attribute_(attribute) {}
    // A new, inactive constraint holding the dimension at `constant`.
    std::shared_ptr<NSLayoutConstraint> constraint(CGFloat equalToConstant) const {
        return std::make_shared<NSLayoutConstraint>(item_, attribute_, equalToConstant);
    }

private:
    std::weak_ptr<UIView> item_;
    NSLayoutAttribute attribute_;
};
