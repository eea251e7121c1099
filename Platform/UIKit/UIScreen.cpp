/*
 * Creates the shared screen on first use and returns it thereafter.
 */
#include "UIScreen.h"

UIScreen& UIScreen::main() {
    static UIScreen screen;
    return screen;
}
