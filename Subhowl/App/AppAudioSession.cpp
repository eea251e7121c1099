/*
 * Asks for the playback category, then sets play-while-muted even when that request throws a
 * std::exception.
 */
#include "AppAudioSession.h"

#include "AVAudioSession.h"
#include "SXSettings.h"

#include <exception>

void AppAudioSession::configureAudioSession() {
    try {
        AVAudioSession::sharedInstance()->setCategory(AVAudioSessionCategoryPlayback);
    } catch (const std::exception&) {
    }
    SXSettings::setPlaybackWhileMuted(true);
}
