// Instruments whose learned controllers follow the settings file, with no screen: as plug-in instances without their
// window, and the app, share it.
#include "AppGroup.h"
#include "AppSetting.h"
#include "../Conductor/ConductorFixture.h"
#include "FilePersistence.h"
#include "MIDILearnBindingsFollower.h"
#include "TemporaryHome.h"
#include "WaitFor.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using P = BaseParameter;
using Controllers = std::vector<std::uint8_t>;
using json = nlohmann::json;

class MIDILearnBindingsFollowerTest : public ConductorFixture {
protected:
    void TearDown() override {
        DispatchQueue::main().drain();  // a watcher's telling still waiting
        ConductorFixture::TearDown();
    }
    // A settings file with these bindings, as a save of another instance or of the app writes it.
    static void store(const json& midiCCs, const PersistenceDirectory& place = AppGroup::sharedContainer(),
                      int launches = 3) {
        FilePersistence::save(json{{"launches", launches}, {"midiCCs", midiCCs}}, place, AppSetting::fileName);
    }
    static json binding(P which, Controllers ccs) { return {{"identifier", which.fullIdentifier()}, {"ccs", ccs}}; }
    static Controllers bound(const Conductor& instrument, P which) {
        return instrument.parameter(which)->midiControllers();
    }

    TemporaryHome home{"learn-follower"};
};

// Made, a follower gives its instrument the bindings stored: the shared container's file, else its copy in the
// documents folder; without settings it leaves the instrument as it is.
TEST_F(MIDILearnBindingsFollowerTest, AnInstrumentTakesTheStoredBindingsAsItsFollowerIsMade) {
    const struct {
        const char* what;
        std::optional<json> shared, copy;
        Controllers volume, cutoff;
    } cases[] = {
        {"in the shared container", json::array({binding(P::volume, {20}), binding(P::cutoff, {74, 75})}),
         std::nullopt, {20}, {74, 75}},
        {"only the copy", std::nullopt, json::array({binding(P::volume, {21})}), {21}, {9}},
        {"the shared one, whatever the copy holds", json::array({binding(P::cutoff, {})}),
         json::array({binding(P::cutoff, {30})}), {}, {}},
        {"no settings", std::nullopt, std::nullopt, {}, {9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& place : {AppGroup::sharedContainer(), PersistenceDirectory::documents()})
            if (FilePersistence::exists(AppSetting::fileName, place))
                FilePersistence::remove(AppSetting::fileName, place);
        if (c.shared) store(*c.shared);
        if (c.copy) store(*c.copy, PersistenceDirectory::documents());
        auto instrument = Conductor::make();
        instrument->parameter(P::cutoff)->setMidiControllers({9});
        const MIDILearnBindingsFollower follower(instrument);
        EXPECT_EQ(bound(*instrument, P::volume), c.volume);
        EXPECT_EQ(bound(*instrument, P::cutoff), c.cutoff);
    }
}

// Each change of the stored bindings reaches every live instrument; a save that leaves them as they were leaves too
// what an instrument learned and has not saved yet; an instrument whose follower ended is left alone.
TEST_F(MIDILearnBindingsFollowerTest, EveryFollowerTakesTheBindingsOfEachSaveThatChangesThem) {
    store(json::array({binding(P::volume, {20}), binding(P::cutoff, {})}));
    auto second = Conductor::make();
    auto third = Conductor::make();
    auto first = std::make_unique<MIDILearnBindingsFollower>(conductor);
    const MIDILearnBindingsFollower secondFollower(second);
    auto thirdFollower = std::make_unique<MIDILearnBindingsFollower>(third);

    store(json::array({binding(P::volume, {21}), binding(P::cutoff, {})}));
    MIDILearnBindingsFollower::settingsFileChanged();
    for (const auto& instrument : {conductor, second, third}) EXPECT_EQ(bound(*instrument, P::volume), Controllers{21});

    conductor->parameter(P::cutoff)->setMidiControllers({74});  // learned here, not saved
    store(json::array({binding(P::volume, {21}), binding(P::cutoff, {})}), AppGroup::sharedContainer(), 4);
    MIDILearnBindingsFollower::settingsFileChanged();
    EXPECT_EQ(bound(*conductor, P::cutoff), Controllers{74});

    thirdFollower.reset();
    store(json::array({binding(P::volume, {22}), binding(P::cutoff, {75})}));
    MIDILearnBindingsFollower::settingsFileChanged();
    EXPECT_EQ(bound(*conductor, P::volume), Controllers{22});
    EXPECT_EQ(bound(*conductor, P::cutoff), Controllers{75});
    EXPECT_EQ(bound(*second, P::volume), Controllers{22});
    EXPECT_EQ(bound(*third, P::volume), Controllers{21});
}

// The followers hear of a save through the file itself, on the main queue, as a save of another process reaches them.
TEST_F(MIDILearnBindingsFollowerTest, ASaveOfTheFileReachesTheFollowersFromTheWatchersThreadThroughTheMainQueue) {
    store(json::array({binding(P::volume, {20})}));
    const MIDILearnBindingsFollower follower(conductor);
    store(json::array({binding(P::volume, {23})}));
    EXPECT_TRUE(waitFor([&] {
        DispatchQueue::main().drain();
        return bound(*conductor, P::volume) == Controllers{23};
    }));
}

}  // namespace
