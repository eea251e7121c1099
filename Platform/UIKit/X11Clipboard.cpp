#include "X11Clipboard.h"

#include <X11/Xatom.h>

#include <climits>
#include <utility>

std::string utf8FromLatin1(const char* text, std::size_t length) {
    std::string out;
    for (std::size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += char(c);
        } else {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

namespace {
// UTF-8 as Latin-1: what Latin-1 lacks becomes "?".
std::string latin1FromUTF8(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t length = c < 0x80 ? 1 : c >> 5 == 0x6 ? 2 : c >> 4 == 0xE ? 3 : 4;
        if (length == 1) out += char(c);
        else if (length == 2 && i + 1 < text.size() && c <= 0xC3)
            out += char(((c & 0x1F) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3F));
        else out += '?';
        i += length;
    }
    return out;
}
}  // namespace

X11Clipboard::X11Clipboard(Display* display, Window window)
    : display_(display),
      window_(window),
      clipboard_(XInternAtom(display, "CLIPBOARD", False)),
      targets_(XInternAtom(display, "TARGETS", False)),
      utf8_(XInternAtom(display, "UTF8_STRING", False)),
      property_(XInternAtom(display, "UIKIT_PASTED_TEXT", False)) {}

void X11Clipboard::own(std::string text, Time time) {
    text_ = std::move(text);
    XSetSelectionOwner(display_, clipboard_, window_, time);
    if (!owns()) text_.reset();
    XFlush(display_);
}

bool X11Clipboard::owns() const { return text_ && XGetSelectionOwner(display_, clipboard_) == window_; }

void X11Clipboard::request(Time time, Pasted pasted) {
    if (owns()) {
        if (pasted) pasted(*text_);
        return;
    }
    pasted_ = std::move(pasted);
    askedAt_ = time;
    ask(utf8_);
}

void X11Clipboard::ask(Atom target) {
    asked_ = target;
    XConvertSelection(display_, clipboard_, target, property_, window_, askedAt_);
    XFlush(display_);
}

bool X11Clipboard::handle(const XEvent& event) {
    switch (event.type) {
        case SelectionRequest:
            if (event.xselectionrequest.owner != window_) return false;
            answer(event.xselectionrequest);
            return true;
        case SelectionNotify:
            if (event.xselection.requestor != window_ || event.xselection.selection != clipboard_) return false;
            arrived(event.xselection);
            return true;
        case SelectionClear:
            if (event.xselectionclear.window != window_ || event.xselectionclear.selection != clipboard_) return false;
            text_.reset();
            return true;
        default: return false;
    }
}

void X11Clipboard::answer(const XSelectionRequestEvent& request) {
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = display_;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    reply.xselection.property = None;  // refused, unless answered below
    // Clients older than the protocol's revision name no property: the target's name stands for it.
    const Atom property = request.property == None ? request.target : request.property;
    if (text_ && request.selection == clipboard_) {
        if (request.target == targets_) {
            const Atom offered[] = {targets_, utf8_, XA_STRING};
            XChangeProperty(display_, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(offered), 3);
            reply.xselection.property = property;
        } else if (request.target == utf8_ || request.target == XA_STRING) {
            const std::string text = request.target == utf8_ ? *text_ : latin1FromUTF8(*text_);
            XChangeProperty(display_, request.requestor, property, request.target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
            reply.xselection.property = property;
        }
    }
    XSendEvent(display_, request.requestor, False, NoEventMask, &reply);
    XFlush(display_);
}

void X11Clipboard::arrived(const XSelectionEvent& notice) {
    if (notice.property == None) {
        // A holder that has no UTF-8 may still have Latin-1 text.
        if (asked_ == utf8_) ask(XA_STRING);
        else pasted_ = nullptr;
        return;
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool read = XGetWindowProperty(display_, window_, notice.property, 0, LONG_MAX / 4, True, AnyPropertyType,
                                         &type, &format, &count, &after, &data) == Success;
    std::optional<std::string> text;
    if (read && data && format == 8) {
        const auto* bytes = reinterpret_cast<const char*>(data);
        if (type == utf8_) text = std::string(bytes, count);
        else if (type == XA_STRING) text = utf8FromLatin1(bytes, count);
    }
    if (data) XFree(data);
    auto pasted = std::exchange(pasted_, nullptr);
    if (text && pasted) pasted(*text);
}
