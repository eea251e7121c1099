/*
 * Checks how SXDevice and SXManager map onto the ports of the shared AVAudioSession. Tests place
 * ports in the session, mostly with offer(), then read device lists and current devices back
 * through SXManager or ask a device for its matching port. Setting an input device goes the other
 * way: the device is matched to a port and perhaps a data source, and the session is told to
 * prefer them. The session also records calls and can be made to refuse an operation, which the
 * failure tests rely on. The last test fills the session from an audio device instead of by hand.
 */
#include "AVAudioSession.h"
#include "AVAudioSessionDeviceLink.h"
#include "NullAudioDevice.h"
#include "SXDevice.h"
#include "SXError.h"
#include "SXManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

AVAudioSessionDataSourceDescription source(int64_t id, std::string name) { return {id, std::move(name)}; }

// Leaving out `sources` gives a port with no data source list at all, which is distinct from a
// port holding an empty list.
AVAudioSessionPortDescription port(std::string name, std::string uid,
                                   std::optional<std::vector<AVAudioSessionDataSourceDescription>> sources = {},
                                   std::optional<AVAudioSessionDataSourceDescription> selected = {}) {
    return {AVAudioSessionPortLineIn, std::move(name), std::move(uid), std::move(sources), std::move(selected)};
}

// Names and IDs of a device list, for comparing in one line.
std::vector<std::string> described(const std::optional<std::vector<std::shared_ptr<SXDevice>>>& devices) {
    std::vector<std::string> texts;
    // An absent list and an empty one both end up as no texts, so a test that must tell them apart
    // compares has_value() first.
    if (devices)
        for (const auto& d : *devices) texts.push_back(d->description());
    return texts;
}

// A device with the system's ports, grouped as the JACK device groups them.
class PortedDevice : public NullAudioDevice {
public:
    // Each direction is one port with two channels. The second and third fields reappear as device
    // name and ID in the last test, as "<Device: system (system:playback)>".
    std::vector<AudioDevicePort> outputPorts() const override {
        return {{"LineOut", "system", "system:playback", {"system:playback_1", "system:playback_2"}}};
    }
    std::vector<AudioDevicePort> inputPorts() const override {
        return {{"LineIn", "system", "system:capture", {"system:capture_1", "system:capture_2"}}};
    }
};

}  // namespace

// A fresh audio session per test; its ports are set through the device layer's hooks.
class SXDeviceTest : public ::testing::Test {
protected:
    // Every test works on the same shared session, so it is reset before the test to drop
    // leftovers and again afterwards to leave none.
    void SetUp() override { session->resetForTesting(); }
    void TearDown() override { session->resetForTesting(); }

    // The same inputs become both the available ones and those of the current route. No preferred
    // input is set, so a test that finds one knows that the code under test chose it.
    void offer(std::vector<AVAudioSessionPortDescription> inputs,
               std::vector<AVAudioSessionPortDescription> outputs = {}) {
        session->setAvailableInputs(inputs);
        session->setRoute({inputs, outputs});
    }

    std::shared_ptr<AVAudioSession> session = AVAudioSession::sharedInstance();
};

TEST_F(SXDeviceTest, IdentityDescriptionAndEquality) {
    // The ID is the port's UID, followed by a blank and the data source name if there is one. "X"
    // with "Front" gives "X Front", while "X" with an empty name gives "X" with no trailing blank.
    struct Case {
        const char* label;
        std::shared_ptr<SXDevice> device;
        const char* name;
        const char* id;
    } cases[] = {
        {"no data source", SXDevice::make("Mic", "X", ""), "Mic", "X"},
        {"data source after one blank", SXDevice::make("Mic", "X", "Front"), "Mic", "X Front"},
        {"port without selection", SXDevice::make(port("Line", "system:capture")), "Line", "system:capture"},
        {"port with selection",
         SXDevice::make(port("Line", "system:capture", std::vector{source(1, "Front")}, source(1, "Front"))), "Line",
         "system:capture Front"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.device->name(), c.name) << c.label;
        EXPECT_EQ(c.device->deviceID(), c.id) << c.label;
        EXPECT_EQ(c.device->description(), std::string("<Device: ") + c.name + " (" + c.id + ")>") << c.label;
        EXPECT_FALSE(c.device->nInputChannels()) << c.label;
        EXPECT_FALSE(c.device->nOutputChannels()) << c.label;
    }

    // Both devices end up with the name "Mic" and the ID "X Front", although the ID is put
    // together from different parts.
    auto a = SXDevice::make("Mic", "X", "Front");
    auto b = SXDevice::make("Mic", "X Front", "");
    // Only b gets channel counts, so the equality below would fail if they took part in it.
    b->setNInputChannels(2);
    b->setNOutputChannels(0);
    EXPECT_TRUE(a->isEqual(b.get()));
    EXPECT_FALSE(a->isEqual(nullptr));
    // Here the name agrees and the ID differs; the next line has the same ID under another name.
    // Either difference is enough to make devices unequal.
    EXPECT_FALSE(a->isEqual(SXDevice::make("Mic", "X", "").get()));
    EXPECT_FALSE(a->isEqual(SXDevice::make("Line", "X Front", "").get()));
}

TEST_F(SXDeviceTest, MatchingPortAndDataSourceBySubstringOfTheID) {
    offer({port("Line", "u1"),
           port("Mic", "u2", std::vector{source(1, "Front"), source(2, "Frontal"), source(3, "Back")})});
    // An empty portUID or dataSource means that no match is expected. For "Side" the device ID is
    // "u2 Side", which contains none of Front, Frontal or Back, so the port is found but no data
    // source is. The Speaker row shows that a fitting UID does not help when the port name
    // differs.
    struct Case {
        const char* label;
        std::shared_ptr<SXDevice> device;
        std::optional<std::string> portUID;
        std::optional<std::string> dataSource;
    } cases[] = {
        {"port without data sources", SXDevice::make("Line", "u1", ""), "u1", std::nullopt},
        {"exact data source", SXDevice::make("Mic", "u2", "Back"), "u2", "Back"},
        // Front occurs in "u2 Frontal" and comes first in the port's list.
        {"first substring match wins", SXDevice::make("Mic", "u2", "Frontal"), "u2", "Front"},
        {"no data source matches", SXDevice::make("Mic", "u2", "Side"), "u2", std::nullopt},
        {"no port with the name", SXDevice::make("Speaker", "u2", "Front"), std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        auto matched = c.device->matchingInputPort();
        // This has to be an ASSERT: the block below tests only `matched` before it dereferences
        // c.portUID, which must then hold a value too.
        ASSERT_EQ(matched.has_value(), c.portUID.has_value()) << c.label;
        if (matched) {
            EXPECT_EQ(matched->UID, *c.portUID) << c.label;
        }
        auto dataSource = c.device->matchingInputDataSource();
        ASSERT_EQ(dataSource.has_value(), c.dataSource.has_value()) << c.label;
        if (dataSource) {
            EXPECT_EQ(dataSource->dataSourceName, *c.dataSource) << c.label;
        }
    }

    // With the list of inputs absent, not just empty, the lookup still ends in no match.
    session->setAvailableInputs(std::nullopt);
    EXPECT_FALSE(SXDevice::make("Line", "u1", "")->matchingInputPort());
}

TEST_F(SXDeviceTest, DeviceListsFollowTheSession) {
    // The input list comes from the available ports, the output list and both current devices from
    // the route. A Mic port with sources Front and Back yields two input devices, but Phones with
    // the source Left stays a single output without a source in its ID. The current devices are
    // the first ports of the route, so Out is reported and not Phones. In the last row the source
    // list is empty, and the selected source Back supplies the ID "usb Back".
    struct Case {
        const char* label;
        std::optional<std::vector<AVAudioSessionPortDescription>> available;
        AVAudioSessionRouteDescription route;
        std::optional<std::vector<std::string>> inputs;
        std::vector<std::string> outputs;
        std::optional<std::string> inputDevice;
        std::optional<std::string> outputDevice;
    } cases[] = {
        {"no ports at all", std::nullopt, {}, std::nullopt, {}, std::nullopt, std::nullopt},
        {"an empty list of inputs", std::vector<AVAudioSessionPortDescription>{}, {}, std::vector<std::string>{}, {},
         std::nullopt, std::nullopt},
        {"one port per device, data sources split a port",
         std::vector{port("Line", "system:capture"),
                     port("Mic", "usb", std::vector{source(1, "Front"), source(2, "Back")}, source(2, "Back"))},
         {{port("Line", "system:capture")},
          {port("Out", "system:playback"), port("Phones", "usb:playback", std::vector{source(1, "Left")})}},
         std::vector<std::string>{"<Device: Line (system:capture)>", "<Device: Mic (usb Front)>",
                                  "<Device: Mic (usb Back)>"},
         {"<Device: Out (system:playback)>", "<Device: Phones (usb:playback)>"}, "<Device: Line (system:capture)>",
         "<Device: Out (system:playback)>"},
        {"a selected data source names the route's input",
         std::vector{port("Mic", "usb", std::vector<AVAudioSessionDataSourceDescription>{}, source(2, "Back"))},
         {{port("Mic", "usb", std::nullopt, source(2, "Back"))}, {}}, std::vector<std::string>{"<Device: Mic (usb Back)>"},
         {}, "<Device: Mic (usb Back)>", std::nullopt},
    };
    for (const auto& c : cases) {
        // Rows share one session, so whatever the previous row set is cleared first.
        session->resetForTesting();
        session->setAvailableInputs(c.available);
        session->setRoute(c.route);
        auto inputs = SXManager::inputDevices();
        // Presence is compared separately because described() would give the same result for an
        // absent list and an empty one.
        ASSERT_EQ(inputs.has_value(), c.inputs.has_value()) << c.label;
        if (c.inputs) {
            EXPECT_EQ(described(inputs), *c.inputs) << c.label;
        }
        auto outputs = SXManager::outputDevices();
        // Unlike the inputs, the output list is present in every row, even when the route has no
        // ports.
        ASSERT_TRUE(outputs) << c.label;
        EXPECT_EQ(described(outputs), c.outputs) << c.label;
        auto input = SXManager::inputDevice();
        // The conditional turns a null device into nullopt, so "no device" can be compared without
        // dereferencing it.
        EXPECT_EQ(input ? std::optional(input->description()) : std::nullopt, c.inputDevice) << c.label;
        auto output = SXManager::outputDevice();
        EXPECT_EQ(output ? std::optional(output->description()) : std::nullopt, c.outputDevice) << c.label;
    }
}

TEST_F(SXDeviceTest, SetInputDeviceMakesThePortAndDataSourcePreferred) {
    offer({port("Line", "system:capture"), port("Mic", "usb", std::vector{source(1, "Front"), source(2, "Back")})});
    // Back is the second source of its port, so simply taking the first one would not pass.
    SXManager::setInputDevice(SXDevice::make("Mic", "usb", "Back"));
    ASSERT_TRUE(session->preferredInput());
    EXPECT_EQ(session->preferredInput()->UID, "usb");
    ASSERT_TRUE(session->inputDataSource());
    EXPECT_EQ(session->inputDataSource()->dataSourceName, "Back");
    // offer() put Line first in the route, yet the current input now reads as the Mic with its
    // chosen source.
    EXPECT_EQ(SXManager::inputDevice()->description(), "<Device: Mic (usb Back)>");

    // A port without data sources asks for none.
    session->clearCalls();
    SXManager::setInputDevice(SXDevice::make("Line", "system:capture", ""));
    EXPECT_EQ(session->preferredInput()->UID, "system:capture");
    // Comparing the whole record also catches an extra call, such as a request for a data source.
    EXPECT_EQ(session->calls(), std::vector{AVAudioSession::Operation::setPreferredInput});
}

TEST_F(SXDeviceTest, SetInputDeviceFailures) {
    offer({port("Mic", "usb", std::vector{source(1, "Front")})});
    // `refused` names the session operation that is made to fail, and deviceNotFound tells which
    // of the two exception types must arrive. The port is requested before the data source and is
    // not rolled back, so a refused data source leaves a preferred input behind.
    struct Case {
        const char* label;
        std::shared_ptr<SXDevice> device;
        std::optional<AVAudioSession::Operation> refused;
        bool deviceNotFound;
        bool preferredAfter;  // a preference set before the failing step stays
    } cases[] = {
        {"no input with the name", SXDevice::make("Speaker", "usb", "Front"), std::nullopt, true, false},
        {"no device at all", nullptr, std::nullopt, true, false},
        {"session refuses the port", SXDevice::make("Mic", "usb", "Front"), AVAudioSession::Operation::setPreferredInput,
         false, false},
        {"session refuses the data source", SXDevice::make("Mic", "usb", "Front"),
         AVAudioSession::Operation::setInputDataSource, false, true},
    };
    for (const auto& c : cases) {
        // The preference is cleared before the failure is installed; in the opposite order a
        // refusal of setPreferredInput would hit this call.
        session->setPreferredInput(std::nullopt);
        if (c.refused) session->setFailure(*c.refused, NSError::withStatus(-50, "refused"));
        // Every row has to throw. Returning normally reaches ADD_FAILURE, and each handler checks
        // that it was the expected one for the row.
        try {
            SXManager::setInputDevice(c.device);
            ADD_FAILURE() << c.label << ": no error";
        } catch (const SXError& error) {
            EXPECT_TRUE(c.deviceNotFound) << c.label;
            EXPECT_EQ(error.errorCase(), SXError::DeviceNotFound) << c.label;
            EXPECT_EQ(error.errorDescription(), "Could not find the requested device") << c.label;
        } catch (const NSError& error) {
            EXPECT_FALSE(c.deviceNotFound) << c.label;
            EXPECT_EQ(error.code(), -50) << c.label;  // the session's own error, unchanged
        }
        EXPECT_EQ(session->preferredInput().has_value(), c.preferredAfter) << c.label;
        // A failure left in place would also strike the next row, starting with its clearing of
        // the preference.
        if (c.refused) session->clearFailure(*c.refused);
    }
}

TEST_F(SXDeviceTest, SetOutputDeviceSucceedsAndChangesNothing) {
    offer({port("Mic", "usb")}, {port("Out", "system:playback")});
    // The record is emptied after offer(), so anything found in it later comes from the loop
    // below.
    session->clearCalls();
    auto route = session->currentRoute();
    // A routed device, an unknown one and a null pointer are all accepted. The null is written as
    // a typed shared_ptr because all elements of a braced list in a range-for must have the same
    // type.
    for (auto device : {SXDevice::make("Out", "system:playback", ""), SXDevice::make("Nowhere", "?", ""),
                        std::shared_ptr<SXDevice>()})
        EXPECT_NO_THROW(SXManager::setOutputDevice(device));
    EXPECT_EQ(session->currentRoute(), route);
    EXPECT_TRUE(session->calls().empty());
    EXPECT_FALSE(session->preferredInput());
}

TEST_F(SXDeviceTest, TheDevicesAreThePortsTheEnginesDeviceReports) {
    auto device = std::make_shared<PortedDevice>();
    // The link brings the device's ports into the session, so this test never calls offer(). It
    // stays in scope until the last check.
    AVAudioSessionDeviceLink link(device, session);
    // One device appears for the port, not one for each of its two capture channels.
    EXPECT_EQ(described(SXManager::inputDevices()), std::vector<std::string>{"<Device: system (system:capture)>"});
    EXPECT_EQ(described(SXManager::outputDevices()), std::vector<std::string>{"<Device: system (system:playback)>"});
    EXPECT_EQ(SXManager::outputDevice()->description(), "<Device: system (system:playback)>");
    // A device taken from the list can be handed straight back: its name and ID lead to the port
    // it was made from.
    SXManager::setInputDevice(SXManager::inputDevices()->front());
    EXPECT_EQ(SXManager::inputDevice()->description(), "<Device: system (system:capture)>");
    EXPECT_EQ(session->preferredInput()->UID, "system:capture");
}
