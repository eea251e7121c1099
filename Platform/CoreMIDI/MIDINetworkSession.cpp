/*
 * Creates the shared session on the first call and returns that same one afterwards.
 */
#include "MIDINetworkSession.h"

std::shared_ptr<MIDINetworkSession> MIDINetworkSession::defaultSession() {
    static const auto session = std::make_shared<MIDINetworkSession>();
    return session;
}
