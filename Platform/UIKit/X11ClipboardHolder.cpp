/*
 * Owns the CLIPBOARD selection through a small window of its own and answers requests for its
 * text. own() and text() run on the caller's thread, while serve() loops on the holder's thread
 * and hands requests to answer() and losses to cleared(). Both threads use the one XCB connection;
 * text_ is shared under mutex_, and an eventfd gets the serving thread out of poll().
 */
#include "X11ClipboardHolder.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

namespace {

// UTF-8 as Latin-1: what Latin-1 lacks becomes "?".
std::string latin1FromUTF8(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The lead byte's high bits tell the sequence's length, so a longer character becomes a
        // single "?". Lead bytes 0xC2 and 0xC3 cover U+0080 to U+00FF: 0xC3 0xA9 gives (3 << 6) |
        // 0x29, which is 0xE9.
        const std::size_t length = c < 0x80 ? 1 : c >> 5 == 0x6 ? 2 : c >> 4 == 0xE ? 3 : 4;
        if (length == 1) out += char(c);
        else if (length == 2 && i + 1 < text.size() && c <= 0xC3)
            out += char(((c & 0x1F) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3F));
        else out += '?';
        i += length;
    }
    return out;
}

// What a ChangeProperty request takes besides its data, in bytes.
constexpr std::size_t propertyRequestHeader = 24;

}  // namespace

std::shared_ptr<X11ClipboardHolder> X11ClipboardHolder::forDisplay(const std::string& name) {
    static std::mutex mutex;
    // Weak, so that the map does not keep a holder alive after its last window; an expired entry
    // is filled again by the next caller.
    static std::map<std::string, std::weak_ptr<X11ClipboardHolder>> holders;
    std::lock_guard lock(mutex);
    auto& entry = holders[name];
    auto holder = entry.lock();
    if (!holder) {
        // The constructor is private, which rules out make_shared.
        holder.reset(new X11ClipboardHolder(name));
        entry = holder;
    }
    return holder;
}

X11ClipboardHolder::X11ClipboardHolder(const std::string& name) {
    int screenNumber = 0;
    connection_ = xcb_connect(name.empty() ? nullptr : name.c_str(), &screenNumber);
    // The failed connection object stays in connection_, as XCB wants it disconnected all the
    // same. No thread is started here or when the eventfd fails, and own() takes that as its sign
    // to return false.
    if (xcb_connection_has_error(connection_)) return;
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
    window_ = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screens.data->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    clipboard_ = atom("CLIPBOARD");
    targets_ = atom("TARGETS");
    utf8_ = atom("UTF8_STRING");
    // The server's limit counts four-byte units: a limit of 65535 leaves 65535 * 4 - 24 = 262116
    // bytes for text.
    largestProperty_ = std::size_t(xcb_get_maximum_request_length(connection_)) * 4 - propertyRequestHeader;
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) return;
    // Started last, since serve() and what it calls read the fields set above.
    thread_ = std::thread([this] { serve(); });
    pthread_setname_np(thread_.native_handle(), "clipboard");
}

X11ClipboardHolder::~X11ClipboardHolder() {
    if (thread_.joinable()) {
        // Set before the wake, so that the woken thread sees it. The join comes before the
        // descriptor and the connection are closed, because the thread uses both until it ends.
        stopping_ = true;
        wake();
        thread_.join();
    }
    if (wakeFd_ >= 0) close(wakeFd_);
    xcb_disconnect(connection_);
}

xcb_atom_t X11ClipboardHolder::atom(const char* name) {
    auto* reply =
        xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    return atom;
}

xcb_window_t X11ClipboardHolder::owner() {
    auto* reply = xcb_get_selection_owner_reply(connection_, xcb_get_selection_owner(connection_, clipboard_), nullptr);
    const xcb_window_t owner = reply ? reply->owner : XCB_NONE;
    std::free(reply);
    return owner;
}

void X11ClipboardHolder::wake() {
    const uint64_t one = 1;
    // An eventfd adds up what is written, so several wakes before the thread looks again cost it
    // one turn.
    [[maybe_unused]] const auto written = write(wakeFd_, &one, sizeof one);
}

bool X11ClipboardHolder::own(std::string text, uint32_t time) {
    if (!thread_.joinable()) return false;
    bool owned = false;
    {
        std::lock_guard lock(mutex_);
        xcb_set_selection_owner(connection_, window_, clipboard_, time);
        // Taking a selection has no reply, and the server ignores a time older than the present
        // owner's, so only asking who owns it tells whether it worked.
        owned = owner() == window_;
        if (owned) text_ = std::move(text);
        else text_.reset();
    }
    wake();
    return owned;
}

std::optional<std::string> X11ClipboardHolder::text() const {
    std::lock_guard lock(mutex_);
    return text_;
}

void X11ClipboardHolder::serve() {
    pollfd watched[] = {{xcb_get_file_descriptor(connection_), POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    while (!stopping_ && !xcb_connection_has_error(connection_)) {
        // Emptied before sleeping: events XCB has already read into its queue no longer make the
        // descriptor readable, and poll() would sleep on them.
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            handle(*event);
            std::free(event);
        }
        xcb_flush(connection_);
        if (stopping_) break;
        poll(watched, 2, -1);
        uint64_t count = 0;
        // Resets the counter, or the next poll() would return at once. The descriptor is
        // non-blocking, so this also returns when it was the connection that ended the wait.
        [[maybe_unused]] const auto read = ::read(wakeFd_, &count, sizeof count);
    }
}

void X11ClipboardHolder::handle(const xcb_generic_event_t& event) {
    // The top bit only marks events sent by another client, so it is masked off.
    switch (event.response_type & 0x7F) {
        case XCB_SELECTION_REQUEST:
            answer(reinterpret_cast<const xcb_selection_request_event_t&>(event));
            break;
        case XCB_SELECTION_CLEAR:
            if (reinterpret_cast<const xcb_selection_clear_event_t&>(event).selection == clipboard_) cleared();
            break;
        default: break;  // errors too: an asker's window gone is no concern of ours
    }
}

void X11ClipboardHolder::cleared() {
    std::lock_guard lock(mutex_);
    // A clear event can be older than the latest own(); the server's present answer decides, so a
    // late one does not wipe new text.
    if (owner() != window_) text_.reset();
}

// The text is written to the asker's property before the notice goes out, since the notice tells
// the asker to read it. A refusal sends a notice too, with no property, so that the asker does not
// wait for nothing.
void X11ClipboardHolder::answer(const xcb_selection_request_event_t& request) {
    xcb_selection_notify_event_t reply{};
    reply.response_type = XCB_SELECTION_NOTIFY;
    reply.time = request.time;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.property = XCB_NONE;  // refused, unless answered below
    // Clients older than the protocol's revision name no property: the target's name stands for it.
    const xcb_atom_t property = request.property == XCB_NONE ? request.target : request.property;
    // A copy, so that the lock is not held while answering and the conversion below leaves the
    // held text as it was.
    std::optional<std::string> text = this->text();
    if (text && request.selection == clipboard_) {
        if (request.target == targets_) {
            const xcb_atom_t offered[] = {targets_, utf8_, XCB_ATOM_STRING};
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
                                3, offered);
            reply.property = property;
        } else if (request.target == utf8_ || request.target == XCB_ATOM_STRING) {
            if (request.target == XCB_ATOM_STRING) text = latin1FromUTF8(*text);
            // More than one request carries is refused rather than cut.
            if (text->size() <= largestProperty_) {
                xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, property, request.target, 8,
                                    uint32_t(text->size()), text->data());
                reply.property = property;
            }
        }
    }
    xcb_send_event(connection_, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&reply));
    xcb_flush(connection_);
}
