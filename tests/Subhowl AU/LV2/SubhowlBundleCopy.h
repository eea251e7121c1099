#pragma once

// A copy of the instrument's bundle in a temporary folder, made up as a test needs it: with or without its
// factory list, with waveforms of the test's own, and its library copied in or reached through a symbolic
// link to a copy in a folder without resources. The library is always a fresh copy, so the host loads it
// anew and it finds its resources for this bundle.

#include "BuildTreePaths.h"
#include "TunedWaveBundle.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

class SubhowlBundleCopy {
public:
    static constexpr const char* libraryName = "Subhowl_AU.so";

    struct Wave {
        std::string fileName;
        std::vector<float> samples;
    };
    struct Makeup {
        bool factoryList = true;
        bool libraryAsLink = false;
        bool assets = true;
        std::vector<Wave> waves{};  // the assets bundle's waveforms
    };

    explicit SubhowlBundleCopy(const Makeup& makeup) {
        namespace fs = std::filesystem;
        static std::atomic<int> serial{0};
        root_ = fs::temp_directory_path() /
                ("subhowl-bundle-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
        const fs::path built = SX_SUBHOWL_BUNDLE;
        fs::create_directories(bundle());
        for (const char* file : {"manifest.ttl", "plugin.ttl", "presets.ttl", "Info.json"})
            fs::copy_file(built / file, bundle() / file);
        if (makeup.factoryList) fs::copy_file(built / "subSubhowl.json", bundle() / "subSubhowl.json");
        if (makeup.libraryAsLink) {
            fs::create_directories(root_ / "lib");
            fs::copy_file(built / libraryName, root_ / "lib" / libraryName);
            fs::create_symlink(root_ / "lib" / libraryName, bundle() / libraryName);
        } else {
            fs::copy_file(built / libraryName, bundle() / libraryName);
        }
        if (makeup.assets) {
            const auto waves = bundle() / "Subhowl_Assets" / "Sounds" / "tuned waves";
            fs::create_directories(waves);
            std::ofstream(bundle() / "Subhowl_Assets" / "Info.json")
                << R"({"CFBundleIdentifier": "org.subhowl.Subhowl-Assets"})";
            for (const auto& wave : makeup.waves) TunedWaveBundle::writeSamples(waves / wave.fileName, wave.samples);
        }
    }
    ~SubhowlBundleCopy() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    SubhowlBundleCopy(const SubhowlBundleCopy&) = delete;
    SubhowlBundleCopy& operator=(const SubhowlBundleCopy&) = delete;

    std::filesystem::path bundle() const { return root_ / "subhowl.lv2"; }
    // The bundle's folder as a host names it: with its final separator.
    std::string bundlePath() const { return bundle().string() + "/"; }

    // One second of a sine at half scale, at the waveforms' rate.
    static std::vector<float> tone(double frequency) {
        std::vector<float> samples(std::size_t(TunedWaveBundle::kRate));
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = float(0.5 * std::sin(2 * M_PI * frequency * double(i) / TunedWaveBundle::kRate));
        return samples;
    }

private:
    std::filesystem::path root_;
};
