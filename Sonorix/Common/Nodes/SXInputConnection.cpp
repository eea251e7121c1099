/*
 * Turns an input and its bus into a platform connection point.
 */
#include "SXInputConnection.h"

#include "SXInput.h"

AVAudioConnectionPoint SXInputConnection::avConnection() const {
    return AVAudioConnectionPoint(node()->inputNode(), AVAudioNodeBus(bus()));
}
