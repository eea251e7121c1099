#pragma once

#include <atomic>
#include <memory>
#include <string>

// One MIDI source the conductor has met, by name, as the MIDI settings list it. `isOpen` is the player's choice
// (ticked: listened to whenever it is there); `isPresent` whether a source of that name is there now. A source
// that goes and comes back under its name finds its record, and so its choice, again.
class MIDIInput {
public:
    MIDIInput(std::string name, bool isOpen) : name_(std::move(name)), isOpen_(isOpen) {}
    static std::shared_ptr<MIDIInput> make(std::string name, bool isOpen) {
        return std::make_shared<MIDIInput>(std::move(name), isOpen);
    }

    const std::string& name() const { return name_; }
    bool isOpen() const { return isOpen_.load(std::memory_order_relaxed); }
    void setIsOpen(bool value) { isOpen_.store(value, std::memory_order_relaxed); }
    bool isPresent() const { return isPresent_.load(std::memory_order_relaxed); }
    void setIsPresent(bool value) { isPresent_.store(value, std::memory_order_relaxed); }

private:
    const std::string name_;
    std::atomic<bool> isOpen_;
    std::atomic<bool> isPresent_{true};
};
