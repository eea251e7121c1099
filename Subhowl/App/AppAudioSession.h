#pragma once

// The standalone app's audio session: it plays through the device's own output, so it asks for playback, and
// keeps playing when the device is muted.
class AppAudioSession {
public:
    // Category playback (a refusal is dropped without a message), then the framework's play-while-muted, in any
    // case.
    static void configureAudioSession();
};
