/*
 * Checks how an endpoint description compares, hashes and travels through JSON. Each test starts
 * from the same sample record and changes one thing at a time, so a failure points at a single
 * field. The endpoint reference is left out of equality but still has to survive the JSON round
 * trip.
 */
#include "EndpointInfo.h"

#include <gtest/gtest.h>

namespace {
EndpointInfo sample() {
    return {"Keys", "Maker Keys", "K1", "Maker", "keys.png", "driver", 11, 0x1001, std::nullopt};
}
}  // namespace

TEST(EndpointInfo, EqualityComparesFieldsButNotTheEndpointReference) {
    auto base = sample();
    auto otherRef = base;
    otherRef.midiEndpointRef = 0x2002;
    EXPECT_EQ(base, otherRef);
    // Equal values must have equal hashes, or unordered containers would miss entries; the hash
    // therefore has to leave out the reference too.
    EXPECT_EQ(std::hash<EndpointInfo>{}(base), std::hash<EndpointInfo>{}(otherRef));

    struct Case {
        const char* name;
        void (*change)(EndpointInfo&);
    };
    // The last case sets the port to 0, which must still differ from having no port.
    const Case cases[] = {
        {"name", [](EndpointInfo& i) { i.name = "Pads"; }},
        {"displayName", [](EndpointInfo& i) { i.displayName = ""; }},
        {"model", [](EndpointInfo& i) { i.model = "K2"; }},
        {"manufacturer", [](EndpointInfo& i) { i.manufacturer = "Other"; }},
        {"image", [](EndpointInfo& i) { i.image = "x"; }},
        {"driverOwner", [](EndpointInfo& i) { i.driverOwner = "y"; }},
        {"midiUniqueID", [](EndpointInfo& i) { i.midiUniqueID = 12; }},
        {"midiPortRef present", [](EndpointInfo& i) { i.midiPortRef = 0u; }},
    };
    for (const auto& c : cases) {
        auto changed = base;
        c.change(changed);
        EXPECT_NE(base, changed) << c.name;
    }
}

TEST(EndpointInfo, JSONRoundTripAndKeys) {
    auto info = sample();
    info.midiPortRef = 7;
    nlohmann::json json = info;
    // The port is set above, so all nine keys are present.
    EXPECT_EQ(json.size(), 9u);
    for (const char* key : {"name", "displayName", "model", "manufacturer", "image", "driverOwner", "midiUniqueID",
                            "midiEndpointRef", "midiPortRef"})
        EXPECT_TRUE(json.contains(key)) << key;
    EXPECT_EQ(json["midiPortRef"], 7);
    auto back = json.get<EndpointInfo>();
    EXPECT_EQ(back, info);
    // Needs its own check, because the comparison above ignores this field.
    EXPECT_EQ(back.midiEndpointRef, info.midiEndpointRef);
}

TEST(EndpointInfo, DecodingNeedsEveryKeyButThePortAndChecksTypes) {
    nlohmann::json json = sample();
    // An unknown key must not stop decoding, and a record without a port decodes to an empty one.
    json["unknown"] = 3;
    EXPECT_FALSE(json.get<EndpointInfo>().midiPortRef);
    struct Case {
        const char* name;
        void (*change)(nlohmann::json&);
    };
    // The numeric cases guard against silent conversion: 1.5 could be cut to 1, -1 could wrap to a
    // large unsigned reference, and 1e12 is whole but does not fit the ID.
    const Case failing[] = {
        {"no model", [](nlohmann::json& j) { j.erase("model"); }},
        {"no endpoint", [](nlohmann::json& j) { j.erase("midiEndpointRef"); }},
        {"name not a text", [](nlohmann::json& j) { j["name"] = 5; }},
        {"ID a text", [](nlohmann::json& j) { j["midiUniqueID"] = "11"; }},
        {"ID too large", [](nlohmann::json& j) { j["midiUniqueID"] = 1e12; }},
        {"ID not whole", [](nlohmann::json& j) { j["midiUniqueID"] = 1.5; }},
        {"negative reference", [](nlohmann::json& j) { j["midiEndpointRef"] = -1; }},
        {"port a text", [](nlohmann::json& j) { j["midiPortRef"] = "x"; }},
    };
    for (const auto& c : failing) {
        auto broken = json;
        c.change(broken);
        EXPECT_THROW(broken.get<EndpointInfo>(), nlohmann::json::exception) << c.name;
    }
}
