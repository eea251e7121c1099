#pragma once

#include <memory>
#include <string>

class SXOperation;
class SXStereoOperation;

// Anything that can stand as an input of an operation: it contributes its description to a program's text.
class SXParameter {
public:
    virtual ~SXParameter() = default;

    virtual std::string description() const = 0;
    // Default: an operation whose fixed text is the description and one space.
    virtual std::shared_ptr<SXOperation> toMono() const;
    // Default: a stereo operation whose fixed text is the description twice, each followed by one space.
    virtual std::shared_ptr<SXStereoOperation> toStereo() const;
};
