#pragma once

// The presets panel of the instrument's storyboard, shown in the main container with a real conductor, its list
// the fixture's own (named presets at positions 0 ... n − 1), the files under the fixture's home.

#include "BuildTreePaths.h"
#include "ParameterPanelFixture.h"
#include "PresetCell.h"
#include "PresetsController.h"
#include "PresetsPanelScene.h"
#include "RenderProbe.h"
#include "UITableView.h"
#include "UITextView.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

class PresetsScreenFixture : public ParameterPanelFixture {
protected:
    void SetUp() override {
        ParameterPanelFixture::SetUp();
        SubhowlStoryboards::registerPanels();  // the real presets panel in place of the recording one
    }

    // The list holds presets of these names; the presets panel is shown.
    void show(const std::vector<std::string>& names) {
        setList(names);
        launchWithConductor();
        screen = container->presetsController();
        screen->setPresetsList(presets);
        container->showChildView(ChildView::presetsView);
        drain();
        table().layoutIfNeeded();
    }
    void setList(const std::vector<std::string>& names) {
        PresetsList::Presets made;
        for (const auto& name : names) {
            auto preset = SubhowlPreset::make(name);
            preset->setPosition(std::int64_t(made.size()));
            made.push_back(preset);
        }
        presets->setPresets(made);
        presets->setSortedPresets(made);
    }
    // Makes the listed preset of that name current, as a tap would.
    void load(const std::string& name) {
        conductor->loadPreset(named(name), false);
        drain();
    }
    std::shared_ptr<SubhowlPreset> named(const std::string& name) const {
        for (const auto& preset : presets->sortedPresets())
            if (preset->name() == name) return preset;
        return nullptr;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& preset : presets->sortedPresets()) out.push_back(preset->name());
        return out;
    }
    std::string currentName() const {
        auto current = conductor->currentPreset();
        return current ? current->name() : "";
    }
    UITableView& table() { return *screen->outlets().tableView.lock(); }
    UITextView& description() { return *screen->outlets().presetDescriptionField.lock(); }
    // The stored list file of that folder.
    static nlohmann::json storedList(const PersistenceDirectory& where = AppGroup::sharedContainer()) {
        return FilePersistence::retrieve(PresetsList::fileName, where);
    }
    static std::vector<std::string> storedNames(const PersistenceDirectory& where = AppGroup::sharedContainer()) {
        std::vector<std::string> out;
        for (const auto& preset : storedList(where)) out.push_back(preset["name"]);
        return out;
    }
    // The panel drawn as the window shows it, for a person to look at (<build>/tests/presets/<name>.png).
    void picture(const std::string& name) {
        drain();
        auto image = RenderProbe::render(*window, 1);
        const auto folder = std::filesystem::path(SX_TEST_BINARY_DIR) / "presets";
        std::filesystem::create_directories(folder);
        RenderProbe::writePNG(*image, (folder / (name + ".png")).string());
    }
    // A file of the home folder with this text.
    std::string file(const std::string& name, const std::string& text) {
        const auto path = home / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    std::shared_ptr<PresetsController> screen;
};
