#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "UIResponder.h"

// A UTF-8 text being edited: a caret and a selection, and the desktop's editing keys on them (typing and pasting
// in place of the selection, backspace and Delete, Home, End, Left and Right, select all, copy and cut). Text
// fields and text views edit through it, so both behave alike. A single-line text takes each line break put into
// it as a space. Offsets are in bytes and always fall between whole characters. Where the text is laid out in
// lines, their owner moves the caret between them (placeCaret).
class EditableText {
public:
    explicit EditableText(bool singleLine) : singleLine_(singleLine) {}

    const std::string& text() const { return text_; }
    // A new text, the caret at its end and nothing selected.
    void setText(std::string text);
    std::size_t caretOffset() const { return caret_; }
    // The selected range, from its start to its end; none when nothing is selected.
    std::optional<std::pair<std::size_t, std::size_t>> selectedRange() const;
    void placeCaretAtEnd();
    // The caret at that offset (at the character it falls in, past the end at the end), nothing selected.
    void placeCaret(std::size_t offset);

    // Puts `text` in place of the selection, or at the caret, which then follows it.
    void replaceSelection(const std::string& text);
    // The selection, or the character before (after) the caret, removed. Whether anything was.
    bool deleteBackward();
    bool deleteForward();
    // A selection collapses to its own end first, as in any desktop field. Home and End go to the ends of the
    // text; Up and Down, which need lines, do nothing here.
    void moveCaret(UIResponder::CaretMove move);
    void selectAll();
    std::optional<std::string> copySelection() const;
    std::optional<std::string> cutSelection();

private:
    std::string text_;
    std::size_t caret_ = 0;
    std::optional<std::size_t> anchor_;  // the selection's other end
    bool singleLine_;
};
