#pragma once

// Pointer input that the X server makes itself, as from a real mouse (through its XTEST extension): unlike an event
// a client sends to one window, it moves the pointer, reaches whichever window lies under it, and shows in the raw
// input that any client may follow.
#include <X11/Xlib.h>

class ServerMadeInput {
public:
    explicit ServerMadeInput(Display* display);
    // Whether the server offers it (Xvfb does).
    bool isAvailable() const { return opcode_ != 0; }
    // The pointer moved to a point of the screen, then the left button pressed and released there.
    void click(int rootX, int rootY);

private:
    void fake(int type, int detail, int rootX, int rootY);
    Display* display_;
    int opcode_ = 0;
};
