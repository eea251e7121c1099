#include "ScreenNotice.h"

#include "DispatchQueue.h"
#include "UIAlertController.h"

void ScreenNotice::show(const std::shared_ptr<UIViewController>& screen, const std::string& title,
                        const std::string& message, const std::optional<std::string>& replacing) {
    std::weak_ptr<UIViewController> weak = screen;
    DispatchQueue::main().async([weak, title, message, replacing] {
        auto top = weak.lock();
        if (!top) return;
        // What the screen presents, else what its window's root presents, top first.
        if (!top->presentedViewController())
            while (auto parent = top->parent()) top = parent;
        while (auto shown = top->presentedViewController()) top = shown;
        auto open = std::dynamic_pointer_cast<UIAlertController>(top);
        // An alert that no longer tells the truth goes.
        if (open && replacing && open->alertTitle() == *replacing) {
            if (auto presenter = open->presentingViewController()) {
                presenter->dismiss(false);
                top = presenter;
                open = std::dynamic_pointer_cast<UIAlertController>(top);
            }
        }
        // Only the same words again are left out; another message of the same title is news of its own.
        if (open && open->alertTitle() == title && open->message() == message) return;
        auto alert = UIAlertController::make(title, message, UIAlertController::Style::alert);
        alert->addAction(UIAlertAction::make("OK", UIAlertAction::Style::defaultStyle));
        alert->setClosesOnTouchOff(true);
        top->present(alert, true);
    });
}
