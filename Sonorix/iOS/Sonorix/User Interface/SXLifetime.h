#pragma once

#include <memory>

namespace SonorixUI {

// Lets the closures a view hands to its sub-controls hold the view weakly although they are made in its
// constructor, before any shared pointer to it exists: a closure watches the token and does nothing once the
// view is gone.
class SXLifetime {
public:
    SXLifetime() = default;
    SXLifetime(const SXLifetime&) = delete;
    SXLifetime& operator=(const SXLifetime&) = delete;

    std::weak_ptr<const void> watch() const { return token_; }

private:
    std::shared_ptr<const bool> token_ = std::make_shared<const bool>(true);
};

}  // namespace SonorixUI
