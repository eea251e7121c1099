/*
 * Sends XTEST requests by writing them straight into Xlib's request buffer. The constructor looks
 * up the extension's opcode, which every request must carry, and zero marks the extension as
 * missing, turning clicks into no-ops.
 */
#include "ServerMadeInput.h"

#include <X11/Xlibint.h>
#include <X11/extensions/xtestconst.h>
#include <X11/extensions/xtestproto.h>

ServerMadeInput::ServerMadeInput(Display* display) : display_(display) {
    int event = 0, error = 0;
    if (!display || !XQueryExtension(display, XTestExtensionName, &opcode_, &event, &error)) opcode_ = 0;
}

void ServerMadeInput::fake(int type, int detail, int rootX, int rootY) {
    Display* dpy = display_;  // the name Xlib's request macros use
    LockDisplay(dpy);
    xXTestFakeInputReq* request = nullptr;
    GetReq(XTestFakeInput, request);
    request->reqType = CARD8(opcode_);
    request->xtReqType = X_XTestFakeInput;
    request->type = BYTE(type);
    request->detail = BYTE(detail);
    request->time = CurrentTime;
    // Only a motion names a root window, the one its coordinates are relative to.
    request->root = type == MotionNotify ? DefaultRootWindow(dpy) : None;
    request->rootX = INT16(rootX);
    request->rootY = INT16(rootY);
    request->deviceid = 0;
    UnlockDisplay(dpy);
    SyncHandle();
}

void ServerMadeInput::click(int rootX, int rootY) {
    if (!isAvailable()) return;
    fake(MotionNotify, False, rootX, rootY);  // detail False: to the point, not by it
    fake(ButtonPress, Button1, 0, 0);
    fake(ButtonRelease, Button1, 0, 0);
    // Flushes the three requests and waits until the server has processed them.
    XSync(display_, False);
}
