#pragma once

#include "MIDICCDefinition.h"

#include <memory>
#include <optional>
#include <vector>

class Conductor;

// Keeps an instrument's MIDI-learn bindings those of the settings file, wherever they were learned: the stored
// bindings are applied to the conductor as this is made, and again each time the file's bindings change, saved by
// this process or another (the app, another instance of the plug-in), whether or not a window shows the instrument.
// A save that leaves the bindings as they were changes nothing here, so that a binding learned in this instance and
// not saved yet stays.
//
// One watcher of the file serves every follower of the process; what it tells is applied on the main queue. Made
// and ended on any thread but the render thread; once ended, it no longer touches its conductor.
class MIDILearnBindingsFollower {
public:
    explicit MIDILearnBindingsFollower(const std::shared_ptr<Conductor>& conductor);
    ~MIDILearnBindingsFollower();
    MIDILearnBindingsFollower(const MIDILearnBindingsFollower&) = delete;
    MIDILearnBindingsFollower& operator=(const MIDILearnBindingsFollower&) = delete;

    // The bindings of the settings file as it is now: the shared container's, else its copy in the documents folder;
    // none when neither holds settings that can be read.
    static std::optional<std::vector<MIDICCDefinition>> storedBindings();
    // What the watcher does when the file changed: every follower whose conductor last took other bindings from the
    // file takes the stored ones.
    static void settingsFileChanged();

    struct Followed;
    struct Watch;

private:
    std::shared_ptr<Watch> watch_;
    std::shared_ptr<Followed> followed_;
};
