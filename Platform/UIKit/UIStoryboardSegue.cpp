/*
 * Performs a segue by having the source present the destination; does nothing when either is null.
 */
#include "UIStoryboardSegue.h"

#include "UIViewController.h"

void UIStoryboardSegue::perform() {
    if (source_ && destination_) source_->present(destination_, true);
}
