#pragma once

#include "AVAssetExportSession.h"
#include "SXAudioFile.h"

#include <cstdint>
#include <memory>

// One prepared export: its platform session (configured, not yet started when queued), its place in the
// export order, and the requester's callback.
struct ExportSession {
    std::shared_ptr<AVAssetExportSession> avAssetExportSession;
    int64_t id = 0;
    SXAudioFile::CompletionHandler callback;
};
