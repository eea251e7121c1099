/*
 * Lays the waveforms' names out as a grid of cells on a panel of fixed size, which a FittingView
 * then holds. The names come from the sound files' paths, shortened one by one, and keep the order
 * of those paths. The cells are made once, when the scene is built.
 */
#include "SamplesScene.h"

#include <algorithm>
#include <filesystem>

#include "AudioConstants.h"
#include "CollectionViewCell.h"
#include "FittingView.h"
#include "SceneText.h"
#include "ScreenStyle.h"
#include "UILabel.h"

namespace {

constexpr CGFloat panelWidth = 1024, panelHeight = 440;
constexpr CGFloat cellWidth = 230, cellHeight = 48, gap = 12;
constexpr int columns = 4;

// The label's frame starts at 0, 0 because it lies in the cell's own coordinates, not the grid's;
// its mask lets it follow the cell's size.
std::shared_ptr<CollectionViewCell> cell(const CGRect& frame, const std::string& name) {
    auto made = std::make_shared<CollectionViewCell>(NSCoder(frame));
    made->setBackgroundColor(UIColor::white(0.16, 1));
    made->layer().setCornerRadius(4);
    made->setClipsToBounds(true);
    auto label = std::make_shared<UILabel>(CGRect(0, 0, frame.width(), frame.height()));
    label->setText(name);
    label->setFont(ScreenStyle::captionFont(18));
    label->setTextColor(CollectionViewCell::unselectedText);
    label->setTextAlignment(NSTextAlignment::center);
    label->setAutoresizingMask(UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight);
    made->contentView()->addSubview(label);
    made->setSoundLabel(label);
    return made;
}

}  // namespace

// "Saw NOTE 60.wav" gives "Saw": the stem drops the folder and extension, then everything from the
// first " NOTE " is cut. A name without that marker keeps its whole stem.
std::string SamplesScene::waveformName(const std::string& path) {
    std::string name = std::filesystem::path(path).stem().string();
    if (const auto note = name.find(" NOTE "); note != std::string::npos) name.erase(note);
    return name;
}

std::vector<std::string> SamplesScene::waveformNames() {
    std::vector<std::string> names;
    for (const auto& path : AudioConstants::soundPaths()) names.push_back(waveformName(path));
    return names;
}

std::shared_ptr<UIView> SamplesScene::build() {
    auto content = std::make_shared<UIView>(CGRect(0, 0, panelWidth, panelHeight));
    auto view = std::make_shared<FittingView>(content->bounds(), content);
    view->setBackgroundColor(ScreenStyle::panel());
    SceneText::addCentred(*content, {0, 20, panelWidth, 44}, "SAMPLES", ScreenStyle::titleFont(30), ScreenStyle::displayText());
    SceneText::addCentred(*content, {0, 64, panelWidth, 26}, "The instrument's waveforms. Choose one on the main panel.",
                          ScreenStyle::captionFont(18), ScreenStyle::caption());

    // Four cells and three gaps are 4 * 230 + 3 * 12 = 956 wide, which leaves 34 at each side.
    const CGFloat gridWidth = columns * cellWidth + (columns - 1) * gap;
    auto grid = std::make_shared<UIView>(CGRect((panelWidth - gridWidth) / 2, 110, gridWidth, panelHeight - 130));
    // The grid is 310 high and a row takes 60, so five rows (20 names) show whole; anything lower
    // is cut off at the edge.
    grid->setClipsToBounds(true);
    content->addSubview(grid);
    const auto names = waveformNames();
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The division is done on whole numbers before the cast: name 5 lands in column 1, row 1,
        // at x 242, y 60.
        const auto column = CGFloat(i % columns), row = CGFloat(i / columns);
        grid->addSubview(cell({column * (cellWidth + gap), row * (cellHeight + gap), cellWidth, cellHeight}, names[i]));
    }
    return view;
}
