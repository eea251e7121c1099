/*
 * Moves text between one window and the X CLIPBOARD selection. A copy goes straight to the shared
 * holder. A paste is answered from the holder's own text when the server confirms its ownership,
 * and otherwise becomes a conversion request whose reply comes back through handle() to arrived().
 * One request is tracked at a time, so a newer one replaces the callback of the one before.
 */
#include "X11Clipboard.h"

#include <X11/Xatom.h>

#include <climits>
#include <utility>

#include "X11ClipboardHolder.h"

// A Latin-1 byte is its own code point, so from 0x80 up it takes two bytes: 0xE9 gives 0xC3 (0xC0
// | 3) and 0xA9 (0x80 | 0x29).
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

X11Clipboard::X11Clipboard(Display* display, Window window)
    : display_(display),
      window_(window),
      holder_(X11ClipboardHolder::forDisplay(DisplayString(display))),
      clipboard_(XInternAtom(display, "CLIPBOARD", False)),
      utf8_(XInternAtom(display, "UTF8_STRING", False)),
      property_(XInternAtom(display, "UIKIT_PASTED_TEXT", False)) {}

X11Clipboard::~X11Clipboard() = default;

void X11Clipboard::own(std::string text, Time time) { holder_->own(std::move(text), uint32_t(time)); }

void X11Clipboard::request(Time time, Pasted pasted) {
    // Ours, unless another program took it a moment ago and the holder has not heard yet: the server says.
    if (auto text = holder_->text(); text && XGetSelectionOwner(display_, clipboard_) == holder_->window()) {
        if (pasted) pasted(*text);
        return;
    }
    pasted_ = std::move(pasted);
    // Kept so that the second try, for STRING, carries the same time as the first.
    askedAt_ = time;
    ask(utf8_);
}

void X11Clipboard::ask(Atom target) {
    asked_ = target;
    XConvertSelection(display_, clipboard_, target, property_, window_, askedAt_);
    XFlush(display_);
}

bool X11Clipboard::handle(const XEvent& event) {
    if (event.type != SelectionNotify || event.xselection.requestor != window_ ||
        event.xselection.selection != clipboard_)
        return false;
    arrived(event.xselection);
    return true;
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
    // The length counts four-byte units, hence the division. True deletes the property once it has
    // been read to its end.
    const bool read = XGetWindowProperty(display_, window_, notice.property, 0, LONG_MAX / 4, True, AnyPropertyType,
                                         &type, &format, &count, &after, &data) == Success;
    std::optional<std::string> text;
    if (read && data && format == 8) {
        const auto* bytes = reinterpret_cast<const char*>(data);
        if (type == utf8_) text = std::string(bytes, count);
        else if (type == XA_STRING) text = utf8FromLatin1(bytes, count);
    }
    if (data) XFree(data);
    // Emptied before the call, so that a callback asking for another paste does not lose its new
    // request.
    auto pasted = std::exchange(pasted_, nullptr);
    if (text && pasted) pasted(*text);
}
