#include "UserPresetBundleLayout.h"

#include "BaseParameter.h"
#include "PresetsListImage.h"
#include "SubhowlParameter.h"
#include "TurtleText.h"
#include "UserPresetBundle.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace {

// Raised whenever the files' text changes form, so that every file written in the older form is written again.
constexpr const char* layoutVersion = "3";
constexpr const char* filePrefix = "user-";
constexpr const char* fileExtension = ".ttl";
// A uid whose escaped form is longer than this gives up its end, in the file name and in the URI alike, which keep
// a hash of the whole uid instead.
constexpr std::size_t longestEscapedUid = 120;

const char* prefixes =
    "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n";

std::string hex(std::uint64_t value, int digits) {
    static const char* symbols = "0123456789abcdef";
    std::string out(std::size_t(digits), '0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4) out[std::size_t(i)] = symbols[value & 15];
    return out;
}

std::uint64_t fnv1a(const std::string& text, std::uint64_t hash = 14695981039346656037ull) {
    for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
    return hash;
}

// Each byte outside [A-Za-z0-9] and `kept` as `escape` and two hex digits: one text for each uid. One too long is
// cut (never inside an escape) and ends in `escape`'s own kind of separator and a hash of the whole uid.
std::string escaped(const std::string& uid, char escape, std::string_view kept, char separator) {
    std::string out;
    std::size_t cut = 0;  // the longest whole prefix that leaves room for the hash
    constexpr std::size_t room = longestEscapedUid - 17;
    for (unsigned char c : uid) {
        if (std::isalnum(c) || kept.find(char(c)) != std::string_view::npos) {
            out += char(c);
        } else {
            out += escape;
            out += "0123456789ABCDEF"[c >> 4];
            out += "0123456789ABCDEF"[c & 15];
        }
        if (out.size() <= room) cut = out.size();
    }
    if (out.size() > longestEscapedUid) out = out.substr(0, cut) + separator + hex(fnv1a(uid), 16);
    return out;
}

// The URI's fragment percent-encodes; a file name cannot (a host decodes the file's URI to find it), so it
// escapes with '_', which it escapes too. A uid that escapes to nothing still names a file.
std::string uriUid(const std::string& uid) { return escaped(uid, '%', "-._~", '~'); }
std::string fileUid(const std::string& uid) { return uid.empty() ? "_" : escaped(uid, '_', "-", '_'); }

// A folder that ignores letter case holds one file for names that differ only in case.
std::string folded(std::string name) {
    for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

// Hosts keep one entry per label and list the plug-in's own presets beside these: a preset that has the name of
// one of those is labelled as the user's, and later presets of a name already listed are numbered. The first
// preset of a name of its own keeps it.
std::vector<std::string> labelsOf(const PresetsList::Presets& presets, const std::vector<std::string>& factoryNames) {
    const std::set<std::string> factory(factoryNames.begin(), factoryNames.end());
    std::set<std::string> taken = factory;
    std::vector<std::optional<std::string>> kept;
    for (const auto& preset : presets) {
        const bool own = !factory.contains(preset->name()) && taken.insert(preset->name()).second;
        kept.push_back(own ? std::optional(preset->name()) : std::nullopt);
    }
    std::vector<std::string> labels;
    for (std::size_t i = 0; i < presets.size(); ++i) {
        if (kept[i]) {
            labels.push_back(*kept[i]);
            continue;
        }
        const std::string& name = presets[i]->name();
        const bool factoryName = factory.contains(name);
        for (int n = factoryName ? 1 : 2;; ++n) {
            const std::string number = n == 1 ? "" : (factoryName ? " " : "") + std::to_string(n);
            const std::string label = name + " (" + (factoryName ? "mine" : "") + number + ")";
            if (taken.insert(label).second) {
                labels.push_back(label);
                break;
            }
        }
    }
    return labels;
}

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

}  // namespace

std::vector<UserPresetBundleLayout::Entry> UserPresetBundleLayout::entries(const PresetsList::Presets& presets,
                                                                           const std::vector<std::string>& factoryNames,
                                                                           const std::stop_token& stop) {
    PresetsList::Presets encodable;
    std::vector<std::string> contents;
    for (const auto& preset : presets) {
        if (stop.stop_requested()) return {};
        if (!preset) continue;
        // What the preset is, without its place in the list: a reorder, or a preset deleted above it, leaves its
        // file as it is.
        auto content = PresetsListImage::contentOf(*preset);
        if (!content) continue;
        encodable.push_back(preset);
        contents.push_back(std::move(*content));
    }
    const auto labels = labelsOf(encodable, factoryNames);
    std::vector<Entry> out;
    std::set<std::string> uris, files;
    for (std::size_t i = 0; i < encodable.size(); ++i) {
        const auto& preset = encodable[i];
        Entry entry{preset, "", "", labels[i], ""};
        const std::string uri = std::string(UserPresetBundle::pluginURI) + "#user-" + uriUid(preset->uid());
        const std::string file = filePrefix + fileUid(preset->uid());
        // A uid listed twice, or apart from another only in case, is told apart by a number, in both.
        for (int n = 1; entry.uri.empty(); ++n) {
            const std::string suffix = n == 1 ? "" : "-" + std::to_string(n);
            if (uris.contains(uri + suffix) || files.contains(folded(file + suffix + fileExtension))) continue;
            entry.uri = uri + suffix;
            entry.fileName = file + suffix + fileExtension;
        }
        uris.insert(entry.uri);
        files.insert(folded(entry.fileName));
        std::uint64_t hash = fnv1a(std::string(layoutVersion) + "\n" + entry.uri + "\n" + entry.fileName + "\n");
        hash = fnv1a(contents[i], fnv1a(entry.label + "\n", hash));
        entry.fingerprint = hex(hash, 16);
        out.push_back(std::move(entry));
    }
    return out;
}

namespace {

std::vector<const UserPresetBundleLayout::Entry*> byFile(const std::vector<UserPresetBundleLayout::Entry>& entries) {
    std::vector<const UserPresetBundleLayout::Entry*> sorted;
    for (const auto& entry : entries) sorted.push_back(&entry);
    std::ranges::sort(sorted, {}, &UserPresetBundleLayout::Entry::fileName);
    return sorted;
}

}  // namespace

std::string UserPresetBundleLayout::manifest(const std::vector<Entry>& entries) {
    std::ostringstream out;
    out << prefixes;
    for (const auto* entry : byFile(entries))
        out << "\n<" << entry->uri << ">\n"
            << "    a pset:Preset ;\n"
            << "    lv2:appliesTo <" << UserPresetBundle::pluginURI << "> ;\n"
            << "    rdfs:seeAlso <" << entry->fileName << "> .\n";
    return out.str();
}

std::string UserPresetBundleLayout::presetFile(const Entry& entry) {
    auto record = entry.preset->dictionary();
    if (!record) throw std::invalid_argument("the preset \u201c" + entry.preset->name() + "\u201d cannot be encoded");
    record->erase("position");
    std::ostringstream out;
    out << prefixes << "\n<" << entry.uri << ">\n"
        << "    a pset:Preset ;\n"
        << "    lv2:appliesTo <" << UserPresetBundle::pluginURI << "> ;\n"
        << "    rdfs:label " << TurtleText::quoted(entry.label) << " ;\n";
    for (BaseParameter which : BaseParameter::parameterOrder())
        out << "    lv2:port [ lv2:symbol " << TurtleText::quoted(which.fullIdentifier()) << " ; pset:value "
            << TurtleText::number(portValue(*entry.preset, which)) << " ] ;\n";
    out << "    state:state [ <" << UserPresetBundle::presetKey() << "> " << TurtleText::quoted(record->dump())
        << " ] .\n";
    return out.str();
}

std::string UserPresetBundleLayout::index(const std::map<std::string, std::string>& fingerprints) {
    std::string out;
    for (const auto& [name, fingerprint] : fingerprints) out += name + " " + fingerprint + "\n";
    return out;
}

std::optional<std::map<std::string, std::string>> UserPresetBundleLayout::parseIndex(const std::string& text) {
    std::map<std::string, std::string> files;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const auto space = line.find(' ');
        if (space == std::string::npos || !isPresetFileName(line.substr(0, space))) return std::nullopt;
        files[line.substr(0, space)] = line.substr(space + 1);
    }
    return files;
}

bool UserPresetBundleLayout::isPresetFileName(const std::string& name) {
    return name.starts_with(filePrefix) && name.ends_with(fileExtension) &&
           name.size() > std::string(filePrefix).size() + std::string(fileExtension).size();
}

bool UserPresetBundleLayout::isTemporaryFileName(const std::string& name) {
    // A write's temporary file is its file's name between a dot and a dot with six letters or digits.
    constexpr std::size_t tag = 6;
    if (name.size() < tag + 3 || name.front() != '.' || name[name.size() - tag - 1] != '.') return false;
    if (!std::all_of(name.end() - tag, name.end(), [](unsigned char c) { return std::isalnum(c); })) return false;
    const std::string target = name.substr(1, name.size() - tag - 2);
    return isPresetFileName(target) || target == UserPresetBundle::fileName || target == UserPresetBundle::indexFileName;
}
