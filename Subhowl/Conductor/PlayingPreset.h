#pragma once

#include "PresetsList.h"
#include "SubhowlPreset.h"

#include <memory>
#include <string>

class Conductor;

// Which preset is the one playing, and whether the preset list holds it as it plays. A preset is the listed one
// only when a listed preset has its uid, its name and its sound (every value and the mod-wheel routing); its notes
// may differ. Otherwise the preset plays as it was named, under its own name and notes, marked unlisted
// (SubhowlPreset::isUnlisted): the screens select no row for it, and a change of it is saved as a preset of its own,
// never into the listed preset of its uid.
//
// Every path that names a preset as the one playing comes here: a host's preset, a new instance's first preset, a
// restored state (a session, or a host's own saved preset), the list changing under it (a save here or elsewhere,
// Restore Factory Presets, a rename or sound change in another window), and a save that adds a changed unlisted
// preset to the list. A preset loaded from a row of the list is the listed one by construction.
class PlayingPreset {
public:
    using Presets = PresetsList::Presets;

    // The first preset of `list` that is `named` as it plays (its uid, name and sound); none when there is none.
    static std::shared_ptr<SubhowlPreset> listedAs(const Presets& list, const SubhowlPreset& named);

    // `named` becomes the preset playing: the listed preset that is it, else `named` itself, marked unlisted. With
    // `load` its values and mod-wheel routing are applied; either way it is made current and announced. Returns the
    // preset made current.
    static std::shared_ptr<SubhowlPreset> take(Conductor& conductor, const Presets& list,
                                               const std::shared_ptr<SubhowlPreset>& named, bool load);

    // The preset a state names that carries only its uid (saved before states carried their preset's record),
    // `played` holding the values that played: the listed preset of that uid when it sounds as they do; otherwise
    // that preset's name and notes with the values that played, which the list does not hold. None when no listed
    // preset has the uid.
    static std::shared_ptr<SubhowlPreset> namedByUid(const Presets& list, const std::string& uid,
                                                     const SubhowlPreset& played);

    enum class Change {
        none,      // the preset playing is shown as before
        followed,  // the listed preset it is, renamed or its notes changed elsewhere, is current in its place
        listed,    // the list holds the unlisted preset playing now: its listed preset is current
        unlisted,  // its listed preset changed sound elsewhere: it plays on as it was, unlisted
        gone,      // the listed preset playing was deleted: none is current, the sound plays on
    };
    // The list changed: the preset playing is decided again against it. A listed preset playing is followed while
    // the list holds a preset of its uid with its sound; an unlisted one becomes the listed one when the list now
    // holds it. Nothing is announced: the caller shows what changed.
    static Change follow(Conductor& conductor, const Presets& list);

    // The preset of `list` that a preset added from `added` would copy: one with its sound, its notes and its name,
    // numbered or not (see nameApart); none when there is none.
    static std::shared_ptr<SubhowlPreset> copyListed(const Presets& list, const SubhowlPreset& added);
    // `name` when no preset of `list` carries it; otherwise the first of "name 2", "name 3" … that none carries, a
    // name that ends in a number counting on from it ("Bass 2" gives "Bass 3"), as Keep Both names a shared file.
    // Names are compared as the list stores them, trimmed.
    static std::string nameApart(const Presets& list, const std::string& name);
};
