// Writes the images the controls and screens name, drawn by the controls' own drawing code at twice their size in
// points (two pixels a point):
//   knob02_1.png ... knob02_64.png        the knobs' film strip: the flat knob at (n − 1) / 63
//   mockup_whitekeys.png, mockup_blackkeys.png   the on-screen keyboard as the main screen starts it, light and dark
//   toggleswitch_off.png, toggleswitch_on.png    the panels' on/off switch
//   sx_fav.png, sx_favfilled.png, hamburger.png  the preset row's favourite star and the table's drag handle
//
//   control_image_generator <output folder>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "FlatKnobStyleKit.h"
#include "GeneratorOutputFolder.h"
#include "ImageKnob.h"
#include "ParentController.h"
#include "PresetCell.h"
#include "SynthKeyboard.h"
#include "ToggleSwitchStyleKit.h"
#include "ToggleSwitchSubhowl.h"
#include "UIGraphicsImageRenderer.h"

namespace {

constexpr CGFloat pixelsPerPoint = 2;
// The panels' knobs are half the flat knob's canvas; the key-settings pop-over's picture of the keyboard.
constexpr CGSize knobSize{65, 66};
constexpr CGSize keyboardMockupSize{300, 90};
constexpr CGSize toggleSwitchSize{60, 31};
constexpr CGSize favoriteSize{28, 28};
constexpr CGSize handleSize{28, 28};

struct Image {
    std::string name;
    CGSize size;
    std::function<void(CGContext&)> draw;
};

std::vector<Image> controlImages() {
    std::vector<Image> images;
    const int frames = ImageKnob::generatedStripFrames;
    for (int n = 1; n <= frames; ++n) {
        const CGFloat value = CGFloat(n - 1) / (frames - 1);
        images.push_back({ImageKnob::generatedStripName + std::to_string(n), knobSize, [value](CGContext&) {
                              FlatKnobStyleKit::drawFlatKnob(CGRect(CGPoint{}, knobSize),
                                                             ResizingBehavior::uniformFit, value);
                          }});
    }
    for (bool dark : {false, true}) {
        images.push_back({dark ? "mockup_blackkeys" : "mockup_whitekeys", keyboardMockupSize, [dark](CGContext& c) {
                              auto keyboard = std::make_shared<SynthKeyboard>(CGRect(CGPoint{}, keyboardMockupSize));
                              keyboard->setFirstOctave(ParentController::keyboardFirstOctave);
                              keyboard->setDarkMode(dark);
                              keyboard->render(c);
                          }});
    }
    for (bool on : {false, true}) {
        images.push_back({on ? ToggleSwitchSubhowl::selectedImageName : ToggleSwitchSubhowl::normalImageName,
                          toggleSwitchSize, [on](CGContext&) {
                              ToggleSwitchStyleKit::drawToggleSwitch(CGRect(CGPoint{}, toggleSwitchSize),
                                                                     ResizingBehavior::uniformFit, on);
                          }});
    }
    for (bool filled : {false, true}) {
        images.push_back({filled ? PresetCell::favoriteFilledImageName : PresetCell::favoriteImageName, favoriteSize,
                          [filled](CGContext& c) { PresetCell::drawFavorite(c, CGRect(CGPoint{}, favoriteSize), filled); }});
    }
    images.push_back({PresetCell::handleImageName, handleSize,
                      [](CGContext& c) { PresetCell::drawHandle(c, CGRect(CGPoint{}, handleSize)); }});
    return images;
}

}  // namespace

int main(int argc, char** argv) {
    return withOutputFolder(argc, argv, [](const std::filesystem::path& folder) {
        for (const Image& image : controlImages()) {
            const auto png = UIGraphicsImageRenderer(image.size, pixelsPerPoint).pngData(image.draw);
            const auto path = folder / (image.name + ".png");
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
            if (png.empty() || !out) {
                std::fprintf(stderr, "cannot write %s\n", path.c_str());
                return 1;
            }
        }
        return 0;
    });
}
