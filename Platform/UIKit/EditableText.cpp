/*
 * Edits UTF-8 text as a string with a caret and an optional anchor, the selection being the bytes
 * between the two. Typing, cutting and both deletes change the text through replaceSelection,
 * which erases the range, inserts at the caret and drops the anchor. The character helpers step
 * over whole characters, which keeps the caret off the middle of one as long as the text put in is
 * whole UTF-8.
 */
#include "EditableText.h"

namespace {
// Bytes after a character's first have the form 10xxxxxx: in "é", C3 A9, the second one matches.
bool continuesCharacter(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Where the UTF-8 character before or after `at` starts or ends.
std::size_t previousCharacter(const std::string& s, std::size_t at) {
    if (at == 0) return 0;
    std::size_t i = at - 1;
    while (i > 0 && continuesCharacter(s[i])) --i;
    return i;
}

std::size_t nextCharacter(const std::string& s, std::size_t at) {
    if (at >= s.size()) return s.size();
    std::size_t i = at + 1;
    while (i < s.size() && continuesCharacter(s[i])) ++i;
    return i;
}
}  // namespace

void EditableText::setText(std::string text) {
    text_ = std::move(text);
    placeCaretAtEnd();
}

void EditableText::placeCaretAtEnd() {
    caret_ = text_.size();
    anchor_.reset();
}

void EditableText::placeCaret(std::size_t offset) {
    // In "aé" offset 2 falls inside the second character and is backed up to 1.
    caret_ = std::min(offset, text_.size());
    while (caret_ > 0 && caret_ < text_.size() && continuesCharacter(text_[caret_])) --caret_;
    anchor_.reset();
}

std::optional<std::pair<std::size_t, std::size_t>> EditableText::selectedRange() const {
    if (!anchor_ || *anchor_ == caret_) return std::nullopt;
    return std::pair{std::min(*anchor_, caret_), std::max(*anchor_, caret_)};
}

void EditableText::replaceSelection(const std::string& text) {
    if (auto range = selectedRange()) {
        text_.erase(range->first, range->second - range->first);
        caret_ = range->first;
    }
    std::string put;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!singleLine_ || (c != '\n' && c != '\r')) put += c;
        // One space a line break, also for one of two characters (CR LF).
        else if (!(c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) put += ' ';
    }
    text_.insert(caret_, put);
    // put can be shorter than text where a CR LF became one space, so its own size is what counts.
    caret_ += put.size();
    anchor_.reset();
}

bool EditableText::deleteBackward() {
    if (!selectedRange()) {
        if (caret_ == 0) return false;
        // Selecting the character lets one erase serve both cases: at the end of "aé" the caret is
        // at 3, the anchor goes to 1, and bytes 1 and 2 are removed.
        anchor_ = previousCharacter(text_, caret_);
    }
    replaceSelection("");
    return true;
}

bool EditableText::deleteForward() {
    if (!selectedRange()) {
        if (caret_ >= text_.size()) return false;
        anchor_ = nextCharacter(text_, caret_);
    }
    replaceSelection("");
    return true;
}

void EditableText::moveCaret(UIResponder::CaretMove move) {
    using Move = UIResponder::CaretMove;
    const auto range = selectedRange();
    switch (move) {
        case Move::toStart: caret_ = 0; break;
        case Move::toEnd: caret_ = text_.size(); break;
        case Move::back: caret_ = range ? range->first : previousCharacter(text_, caret_); break;
        case Move::forward: caret_ = range ? range->second : nextCharacter(text_, caret_); break;
        case Move::up:
        // Returning here skips the reset below, so a selection survives Up and Down.
        case Move::down: return;
    }
    anchor_.reset();
}

void EditableText::selectAll() {
    // In an empty text both ends are 0, which selectedRange reports as no selection.
    anchor_ = 0;
    caret_ = text_.size();
}

std::optional<std::string> EditableText::copySelection() const {
    const auto range = selectedRange();
    if (!range) return std::nullopt;
    return text_.substr(range->first, range->second - range->first);
}

std::optional<std::string> EditableText::cutSelection() {
    auto cut = copySelection();
    if (cut) replaceSelection("");
    return cut;
}
