// Names apart and copies: what a preset added from a preset the list does not hold as it plays is called, and when
// the list holds it already.
#include "PlayingPreset.h"

#include "ParameterValuePair.h"

#include <gtest/gtest.h>

namespace {

// Builds presets that differ only in name, cutoff and info text, then checks the two answers
// PlayingPreset gives about a list of them: the name a newcomer takes, and which listed preset is
// already its copy.
std::shared_ptr<SubhowlPreset> preset(const std::string& name, float cutoff = 1.0f, const std::string& notes = "N") {
    auto made = SubhowlPreset::make(name);
    made->setParameterValues({ParameterValuePair::make("subhowlcutoff", cutoff)});
    made->setInfoText(notes);
    return made;
}

PlayingPreset::Presets listOf(const std::vector<std::string>& names) {
    PlayingPreset::Presets list;
    for (const auto& name : names) list.push_back(preset(name));
    return list;
}

}  // namespace

// The first free number wins, so with Bass, Bass 2 and Bass 4 listed the answer is Bass 3. Spaces
// around a listed name do not tell it apart. A number with a leading zero, or a name that is all
// digits, is not counted on from but gets its own 2.
TEST(PlayingPreset, ANameApartIsNumberedPastTheListedOnesCountingOnFromAnEndingNumber) {
    const struct {
        std::vector<std::string> listed;
        std::string name, apart;
    } cases[] = {
        {{"Other"}, "Bass", "Bass"},
        {{"Bass"}, "Bass", "Bass 2"},
        {{"Bass", "Bass 2", "Bass 4"}, "Bass", "Bass 3"},
        {{"Bass 2"}, "Bass 2", "Bass 3"},
        {{" Bass "}, "Bass", "Bass 2"},
        {{"Sub 07"}, "Sub 07", "Sub 07 2"},
        {{"808"}, "808", "808 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PlayingPreset::nameApart(listOf(c.listed), c.name), c.apart);
    }
}

TEST(PlayingPreset, TheListHoldsACopyWhenAPresetOfItsNameNumberedOrNotHasItsSoundAndNotes) {
    const auto added = preset("Bass");
    const struct {
        const char* what;
        std::shared_ptr<SubhowlPreset> listed;
        bool copy;
    } cases[] = {
        {"the same", preset("Bass"), true},
        {"numbered apart", preset("Bass 3"), true},
        {"another sound", preset("Bass 2", 0.5f), false},
        {"other notes", preset("Bass 2", 1.0f, "Mine"), false},
        {"another name", preset("Bassline"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The match must be the listed object itself. "Other", listed first, has the same sound
        // and notes as the added preset, so a search that ignored names would return it and fail.
        EXPECT_EQ(PlayingPreset::copyListed({preset("Other"), c.listed}, *added), c.copy ? c.listed : nullptr);
    }
}
