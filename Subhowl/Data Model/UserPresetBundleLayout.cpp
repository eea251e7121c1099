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
constexpr const char* layoutVersion = "2";
constexpr const char* filePrefix = "user-";
constexpr const char* fileExtension = ".ttl";
// A uid longer than this gives up its end in the file name, which keeps a hash of the whole uid instead.
constexpr std::size_t longestFileUid = 120;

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

// Each byte outside [A-Za-z0-9] and `kept` as `escape` and two hex digits: one text for each uid.
std::string escaped(const std::string& uid, char escape, std::string_view kept) {
    std::string out;
    for (unsigned char c : uid) {
        if (std::isalnum(c) || kept.find(char(c)) != std::string_view::npos) {
            out += char(c);
        } else {
            out += escape;
            out += "0123456789ABCDEF"[c >> 4];
            out += "0123456789ABCDEF"[c & 15];
        }
    }
    return out;
}

// The URI's fragment percent-encodes; a file name cannot (a host decodes the file's URI to find it), so it
// escapes with '_', which it escapes too.
std::string fileUid(const std::string& uid) {
    std::string name = escaped(uid, '_', "-");
    if (name.size() > longestFileUid) name = name.substr(0, longestFileUid - 17) + "_" + hex(fnv1a(uid), 16);
    return name;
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

std::vector<UserPresetBundleLayout::Entry> UserPresetBundleLayout::entries(const PresetsList::Presets& presets) {
    std::vector<Entry> out;
    std::set<std::string> uris, files;
    for (const auto& preset : presets) {
        if (!preset) continue;
        // What the preset is, without its place in the list: a reorder, or a preset deleted above it, leaves its
        // file as it is.
        const auto content = PresetsListImage::contentOf(*preset);
        if (!content) continue;
        Entry entry{preset, "", "", ""};
        const std::string uri = std::string(UserPresetBundle::pluginURI) + "#user-" + escaped(preset->uid(), '%', "-._~");
        const std::string file = filePrefix + fileUid(preset->uid());
        // A uid listed twice is told apart by a number, in both.
        for (int n = 1; entry.uri.empty(); ++n) {
            const std::string suffix = n == 1 ? "" : "-" + std::to_string(n);
            if (uris.contains(uri + suffix) || files.contains(file + suffix + fileExtension)) continue;
            entry.uri = uri + suffix;
            entry.fileName = file + suffix + fileExtension;
        }
        uris.insert(entry.uri);
        files.insert(entry.fileName);
        entry.fingerprint = hex(fnv1a(*content, fnv1a(std::string(layoutVersion) + entry.uri)), 16);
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
        << "    rdfs:label " << TurtleText::quoted(entry.preset->name()) << " ;\n";
    for (BaseParameter which : BaseParameter::parameterOrder())
        out << "    lv2:port [ lv2:symbol " << TurtleText::quoted(which.fullIdentifier()) << " ; pset:value "
            << TurtleText::number(portValue(*entry.preset, which)) << " ] ;\n";
    out << "    state:state [ <" << UserPresetBundle::presetKey() << "> " << TurtleText::quoted(record->dump())
        << " ] .\n";
    return out.str();
}

std::string UserPresetBundleLayout::index(const std::vector<Entry>& entries) {
    std::string out;
    for (const auto* entry : byFile(entries)) out += entry->fileName + " " + entry->fingerprint + "\n";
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
