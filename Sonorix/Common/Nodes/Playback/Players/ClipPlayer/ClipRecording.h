#pragma once

#include "URL.h"

// A recorded clip: the temporary file holding it, its start on the recorder's clock and the length of the audio
// in it, in seconds.
struct ClipRecording {
    URL url;
    double startTime = 0;
    double duration = 0;
};
