/*
 * Turns PNG files and data into scaled images and draws them through the current graphics context.
 * Lookups by name go through one process-wide folder and cache, and changing the folder drops what
 * was cached from the old one.
 */
#include "UIImage.h"

#include <filesystem>
#include <map>
#include <mutex>

#include "UIGraphics.h"

namespace {
struct NamedImages {
    // Guards folder and cache together, so a lookup never mixes an old folder with a new cache.
    std::mutex lock;
    std::string folder;
    std::map<std::string, std::shared_ptr<UIImage>> cache;
};

NamedImages& namedImages() {
    static NamedImages shared;
    return shared;
}
}  // namespace

// size() divides by the scale, so zero or a negative one becomes 1.
UIImage::UIImage(std::shared_ptr<CGImage> image, CGFloat scale) : image_(std::move(image)), scale_(scale > 0 ? scale : 1) {}

std::shared_ptr<UIImage> UIImage::named(const std::string& name) {
    NamedImages& n = namedImages();
    std::lock_guard guard(n.lock);
    if (auto it = n.cache.find(name); it != n.cache.end()) return it->second;
    if (name.empty() || n.folder.empty()) return nullptr;

    const std::filesystem::path folder(n.folder);
    std::shared_ptr<UIImage> image;
    // For "logo" this tries "logo", then "logo.png"; a file that fails to decode falls through to
    // the next candidate.
    for (const std::string& candidate : {name, name + ".png"}) {
        const std::filesystem::path path = folder / candidate;
        std::error_code ec;
        // With the error code, a path that can't be examined counts as no file instead of
        // throwing.
        if (std::filesystem::is_regular_file(path, ec) && (image = contentsOfFile(path.string()))) break;
    }
    if (image) n.cache[name] = image;  // a missing image may appear later, so it is not remembered
    return image;
}

std::shared_ptr<UIImage> UIImage::contentsOfFile(const std::string& path) {
    auto cg = CGImage::fromPNGFile(path);
    return cg ? std::make_shared<UIImage>(cg) : nullptr;
}

std::shared_ptr<UIImage> UIImage::fromPNGData(const std::vector<uint8_t>& data, CGFloat scale) {
    auto cg = CGImage::fromPNGData(data);
    return cg ? std::make_shared<UIImage>(cg, scale) : nullptr;
}

void UIImage::setResourceFolder(const std::string& path) {
    NamedImages& n = namedImages();
    std::lock_guard guard(n.lock);
    n.folder = path;
    // Images already handed out live on through their own shared pointers.
    n.cache.clear();
}

std::string UIImage::resourceFolder() {
    NamedImages& n = namedImages();
    std::lock_guard guard(n.lock);
    return n.folder;
}

CGSize UIImage::size() const { return {image_->width() / scale_, image_->height() / scale_}; }

void UIImage::draw(const CGRect& rect) const {
    if (CGContext* ctx = UIGraphicsGetCurrentContext()) ctx->draw(*image_, rect);
}

void UIImage::draw(CGPoint at) const { draw(CGRect(at, size())); }

void UIImage::drawAsPattern(const CGRect& rect) const {
    CGContext* ctx = UIGraphicsGetCurrentContext();
    if (!ctx) return;
    ctx->saveGState();
    // Tiles keep their full size, so the clip cuts those that cross the edge; the saved state
    // confines it to this call.
    ctx->clip(rect);
    ctx->draw(*image_, CGRect(rect.standardized().origin, size()), true);
    ctx->restoreGState();
}
