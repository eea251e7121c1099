/*
 * Shows the knob's position as one image of a film strip held in memory. Changing the frame count
 * or the name reloads the strip, and both the reload and each draw end in the choice of a frame,
 * so a drag or an outside change reaches the picture through the redraw it requests.
 */
#include "ImageKnob.h"

#include <cmath>

ImageKnob::ImageKnob(const CGRect& frame) : MIDIKnob(frame) {
    // The frame count is still 0 here, so this loads nothing until setTotalFrames gives a positive
    // count.
    loadImages();
    imageView_->setFrame(CGRect(0, 0, bounds().width(), bounds().height()));
    addSubview(imageView_);
}

ImageKnob::ImageKnob(const NSCoder& coder) : MIDIKnob(coder) {
    loadImages();
    imageView_->setFrame(CGRect(0, 0, bounds().width(), bounds().height()));
    addSubview(imageView_);
}

void ImageKnob::setTotalFrames(int frames) {
    totalFrames_ = frames;
    loadImages();
}

void ImageKnob::setImageName(std::string prefix) {
    imageName_ = std::move(prefix);
    loadImages();
}

void ImageKnob::loadImages() {
    if (totalFrames_ <= 0) return;
    imageArray_.clear();
    for (int n = 1; n <= totalFrames_; ++n)
        if (auto image = UIImage::named(imageName_ + std::to_string(n))) imageArray_.push_back(std::move(image));
    showFrameForValue();
}

void ImageKnob::layoutSubviews() {
    MIDIKnob::layoutSubviews();
    imageView_->setFrame(CGRect(0, 0, bounds().width(), bounds().height()));
}

void ImageKnob::draw(const CGRect& rect) {
    MIDIKnob::draw(rect);
    showFrameForValue();
}

void ImageKnob::showFrameForValue() {
    // With 64 frames, position 0.5 gives 31.5, cut to index 31; position 1 gives 63, the last
    // frame.
    const double position = double(knobValue()) * (totalFrames_ - 1);
    // NaN would pass both range comparisons below, so it has to be stopped here.
    if (!std::isfinite(position)) return;
    const double index = std::trunc(position);
    if (index < 0 || index >= double(imageArray_.size())) return;  // keep the frame shown
    const auto& frame = imageArray_[size_t(index)];
    if (imageView_->image() != frame) imageView_->setImage(frame);
}
