/*
 * Holds two settings of a network session, an enabled flag and a connection policy, which start as
 * disabled and admitting no one.
 */
#pragma once

#include <atomic>
#include <memory>

enum MIDINetworkConnectionPolicy : unsigned {
    MIDINetworkConnectionPolicy_NoOne = 0,
    MIDINetworkConnectionPolicy_HostsInContactList = 1,
    MIDINetworkConnectionPolicy_Anyone = 2,
};

// The network MIDI session: settings only. Nothing here opens a network connection.
class MIDINetworkSession {
public:
    static std::shared_ptr<MIDINetworkSession> defaultSession();

    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    MIDINetworkConnectionPolicy connectionPolicy() const { return policy_; }
    void setConnectionPolicy(MIDINetworkConnectionPolicy policy) { policy_ = policy; }

private:
    // Atomic, so threads may read and write without a lock; changing both settings is still two
    // separate steps.
    std::atomic<bool> enabled_{false};
    std::atomic<MIDINetworkConnectionPolicy> policy_{MIDINetworkConnectionPolicy_NoOne};
};
