#pragma once

// The factory preset list the bundle was made from, and the user's preset lists that a host's presets and a new
// instance meet: each made from the factory list as a user changes it (a preset the user changed is marked as the
// user's, as the presets screen marks it; one not so marked follows the factory's record).

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

inline nlohmann::json factoryList() {
    std::ifstream file(std::string(SX_SOURCE_DIR) + "/Assets/subSubhowl.json");
    return nlohmann::json::parse(file, nullptr, false);
}

// The preset a new instance starts from: the first of the list.
inline nlohmann::json firstFactoryPreset() {
    nlohmann::json first;
    for (const auto& preset : factoryList())
        if (first.is_null() || preset.value("position", 0) < first.value("position", 0)) first = preset;
    return first;
}

// The factory list with its first preset edited by the user under its own name and uid: another cutoff (0.4), the
// user's notes ("MY EDIT").
inline nlohmann::json listWithFirstPresetEdited() {
    auto list = factoryList();
    const auto uid = firstFactoryPreset()["uid"];
    for (auto& preset : list) {
        if (preset["uid"] != uid) continue;
        for (auto& pair : preset["parameterValues"])
            if (pair["identifier"] == "subhowlcutoff") pair["value"] = 0.4;
        preset["infoText"] = "MY EDIT";
        preset["isUser"] = true;
    }
    return list;
}

struct UserListCase {
    const char* name;
    // The user's list made from the factory list.
    std::function<nlohmann::json(nlohmann::json)> make;
    // The presets offered beside the bundle, by the labels hosts list them as: a preset with a factory preset's
    // name is labelled as the user's.
    std::multiset<std::string> offered;
};

inline void renumber(nlohmann::json& list) {
    for (std::size_t i = 0; i < list.size(); ++i) list[i]["position"] = i;
}

inline const std::vector<UserListCase>& userListCases() {
    static const std::vector<UserListCase> cases{
        {"reordered",
         [](nlohmann::json list) {
             std::reverse(list.begin(), list.end());
             renumber(list);
             return list;
         },
         {}},
        {"shortened: the first preset and another deleted",
         [](nlohmann::json list) {
             list.erase(list.begin() + 2);
             list.erase(list.begin());
             renumber(list);
             return list;
         },
         {}},
        {"the first preset edited and renamed, and one of the user's own",
         [](nlohmann::json list) {
             for (auto& pair : list[0]["parameterValues"])
                 if (pair["identifier"] == "subhowlcutoff") pair["value"] = 0.25;
             list[0]["name"] = "My First";
             list[0]["isUser"] = true;
             list.push_back({{"uid", "C0FFEE00-0000-4000-8000-00000000BA55"},
                             {"name", "Deep Growl"},
                             {"isUser", true},
                             {"parameterValues",
                              {{{"identifier", "subhowlcutoff"}, {"value", 0.2}},
                               {{"identifier", "subhowlwaveform"}, {"value", 3.0}}}}});
             renumber(list);
             return list;
         },
         {"My First", "Deep Growl"}},
        // The same uid and name as the factory's first preset, another sound: the host's factory preset and a new
        // instance play the factory's values, the user's own version its own.
        {"reordered, shortened, and the first preset edited under its own name",
         [](nlohmann::json list) {
             for (auto& pair : list[0]["parameterValues"])
                 if (pair["identifier"] == "subhowlcutoff") pair["value"] = 0.25;
             list[0]["isUser"] = true;
             list.erase(list.begin() + 3);
             std::reverse(list.begin(), list.end());
             renumber(list);
             return list;
         },
         {"Clean Sub (mine)"}},
        // Only the mod-wheel routing differs: another sound all the same.
        {"a preset's mod-wheel routing changed under its own name",
         [](nlohmann::json list) {
             list[1]["modWheelDestination"] = 1 - list[1].value("modWheelDestination", 0);
             list[1]["isUser"] = true;
             return list;
         },
         {"808 Classic (mine)"}},
    };
    return cases;
}
