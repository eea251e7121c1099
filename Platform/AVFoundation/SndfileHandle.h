#pragma once

#include <memory>

struct sf_private_tag;

// A file open in libsndfile, closed when dropped (also when the constructor holding it throws).
struct SndfileCloser {
    void operator()(sf_private_tag* file) const;
};
using SndfileHandle = std::unique_ptr<sf_private_tag, SndfileCloser>;
