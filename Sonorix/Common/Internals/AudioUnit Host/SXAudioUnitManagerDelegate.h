#pragma once

class SXAudioUnitManager;
struct SXAudioUnitManagerNotification;

// What an Audio Unit host reports; held weakly by the manager, and called only while it is set.
class SXAudioUnitManagerDelegate {
public:
    virtual ~SXAudioUnitManagerDelegate() = default;
    // Lists delivered (main queue), the registry changed or an instance crashed (the posting thread).
    virtual void handleAudioUnitManagerNotification(const SXAudioUnitManagerNotification& notification,
                                                    SXAudioUnitManager& audioUnitManager) = 0;
    // A slot received a unit (main queue, after the chain was connected).
    virtual void audioUnitManagerDidAddEffectAtIndex(SXAudioUnitManager& audioUnitManager, int index) = 0;
    // A slot was emptied (the caller's thread, last thing of the removal).
    virtual void audioUnitManagerDidRemoveEffectAtIndex(SXAudioUnitManager& audioUnitManager, int index) = 0;
};
