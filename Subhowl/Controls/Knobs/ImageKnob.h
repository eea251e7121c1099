#pragma once

#include <memory>
#include <string>
#include <vector>

#include "MIDIKnob.h"
#include "UIImage.h"
#include "UIImageView.h"

// The panels' knob: shows one frame of a film strip, the images named `imageName` followed by 1 ... totalFrames.
// The frames are decoded once when the strip is named; drawing only switches between them.
class ImageKnob : public MIDIKnob {
public:
    // The film strip the build generates: "knob02_1" ... "knob02_64".
    static constexpr const char* generatedStripName = "knob02_";
    static constexpr int generatedStripFrames = 64;

    explicit ImageKnob(const CGRect& frame);
    explicit ImageKnob(const NSCoder& coder);

    int totalFrames() const { return totalFrames_; }
    void setTotalFrames(int frames);  // reloads the images
    const std::string& imageName() const { return imageName_; }
    void setImageName(std::string prefix);  // reloads the images
    const std::shared_ptr<UIImageView>& imageView() const { return imageView_; }
    const std::vector<std::shared_ptr<UIImage>>& imageArray() const { return imageArray_; }

    // Looks up the frames; missing ones are skipped. With no frames to load, keeps what it has.
    void loadImages();

    void layoutSubviews() override;
    void draw(const CGRect& rect) override;

private:
    void showFrameForValue();

    int totalFrames_ = 0;
    std::string imageName_ = generatedStripName;
    std::shared_ptr<UIImageView> imageView_ = std::make_shared<UIImageView>();
    std::vector<std::shared_ptr<UIImage>> imageArray_;
};
