#include "UserPresetBundle.h"

#include "BaseParameter.h"
#include "FileManager.h"
#include "FilePersistence.h"
#include "NotificationCenter.h"
#include "SXLog.h"
#include "SubhowlParameter.h"
#include "TurtleText.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <set>
#include <sstream>
#include <unordered_map>

namespace {

const char* prefixes =
    "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n";

// A control port takes what the plug-in's own port holds after loading the preset: its parameter's value within
// the parameter's range.
float portValue(const SubhowlPreset& preset, BaseParameter which) {
    static const auto ranges = [] {
        std::array<std::pair<float, float>, BaseParameter::caseCount> all{};
        for (BaseParameter each : BaseParameter::allCases()) {
            const auto parameter = SubhowlParameter::make(each);
            parameter->makeParameter(each.defaultValue());
            all[std::size_t(each.rawValue())] = {parameter->param()->minValue(), parameter->param()->maxValue()};
        }
        return all;
    }();
    const auto [minimum, maximum] = ranges[std::size_t(which.rawValue())];
    const float value = preset.value(which);
    return std::isfinite(value) ? std::clamp(value, minimum, maximum) : minimum;
}

// The preset's URI: its uid, which stays as the list changes, made safe for a URI; a uid listed twice is told
// apart by a number.
std::string presetURI(const SubhowlPreset& preset, std::set<std::string>& taken) {
    std::string uid;
    for (unsigned char c : preset.uid()) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            uid += char(c);
        } else {
            static const char* digits = "0123456789ABCDEF";
            uid += '%';
            uid += digits[c >> 4];
            uid += digits[c & 15];
        }
    }
    const std::string base = std::string(UserPresetBundle::pluginURI) + "#user-" + uid;
    std::string uri = base;
    for (int n = 2; !taken.insert(uri).second; ++n) uri = base + "-" + std::to_string(n);
    return uri;
}

}  // namespace

std::string UserPresetBundle::presetKey() { return std::string(pluginURI) + "#preset"; }

PresetsList::Presets UserPresetBundle::offered(const PresetsList::Presets& list, const PresetsList::Presets& factory) {
    std::unordered_map<std::string, std::vector<const SubhowlPreset*>> factoryByUid;
    for (const auto& preset : factory)
        if (preset) factoryByUid[preset->uid()].push_back(preset.get());
    PresetsList::Presets offered;
    for (const auto& preset : list) {
        if (!preset) continue;
        const auto same = factoryByUid.find(preset->uid());
        const bool standsInFactory =
            same != factoryByUid.end() && std::ranges::any_of(same->second, [&](const SubhowlPreset* original) {
                return original->name() == preset->name() && original->soundsAs(*preset);
            });
        if (!standsInFactory) offered.push_back(preset);
    }
    return offered;
}

std::string UserPresetBundle::manifest(const PresetsList::Presets& presets) {
    std::ostringstream out;
    out << prefixes;
    std::set<std::string> taken;
    for (const auto& preset : presets) {
        const auto record = preset->dictionary();
        if (!record) continue;  // a value no preset file can hold
        out << "\n<" << presetURI(*preset, taken) << ">\n"
            << "    a pset:Preset ;\n"
            << "    lv2:appliesTo <" << pluginURI << "> ;\n"
            << "    rdfs:label " << TurtleText::quoted(preset->name()) << " ;\n";
        for (BaseParameter which : BaseParameter::parameterOrder())
            out << "    lv2:port [ lv2:symbol " << TurtleText::quoted(which.fullIdentifier()) << " ; pset:value "
                << TurtleText::number(portValue(*preset, which)) << " ] ;\n";
        out << "    state:state [ <" << presetKey() << "> " << TurtleText::quoted(record->dump()) << " ] .\n";
    }
    return out.str();
}

std::optional<std::filesystem::path> UserPresetBundle::folder() {
    const auto home = FileManager::defaultManager().homeDirectoryForCurrentUser();
    if (!home) return std::nullopt;
    return home->fileSystemPath() / ".lv2" / folderName;
}

bool UserPresetBundle::write(const PresetsList& list) {
    const auto place = folder();
    if (!place) return false;
    const auto presets = offered(list.presets(), list.factoryPresets().value_or(PresetsList::Presets{}));
    const auto file = *place / fileName;
    std::error_code error;
    if (presets.empty() && !std::filesystem::exists(file, error)) return true;
    try {
        const std::string text = manifest(presets);
        try {
            if (FilePersistence::readContents(file) == text) return true;
        } catch (const std::exception&) {
            // none yet, or unreadable: written anew
        }
        FilePersistence::writeAtomically(URL::fileURLWithPath(file), text);
        return true;
    } catch (const std::exception& failure) {
        SXLogTo(SXSettings::fileHandling(), OSLogType::error, "The presets for plug-in hosts", file.string(),
                "could not be written:", failure.what());
        return false;
    }
}

UserPresetBundle::UserPresetBundle(const std::shared_ptr<PresetsList>& list) {
    if (!list) return;
    write(*list);
    std::weak_ptr<PresetsList> kept = list;
    observer_ = NotificationCenter::defaultCenter().addObserver(PresetsList::storedListChanged(), list.get(),
                                                                [kept](const Notification&) {
                                                                    if (auto now = kept.lock()) write(*now);
                                                                });
}

UserPresetBundle::~UserPresetBundle() {
    if (observer_) NotificationCenter::defaultCenter().removeObserver(observer_);
}
