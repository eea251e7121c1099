#pragma once

// What takes changes from other threads for a unit's render (a kernel's hand-off, the unit's own parameter changes)
// and must know whether the unit renders: while it does, changes wait for the render, which applies each at its
// frame; while it does not, they are applied at once. A unit switches what it follows as its renders close and open
// again (see AUAudioUnit::followRendering): its resources allocated or freed, its engine started or stopped.
class AURenderingSwitch {
public:
    // Called while none of the unit's renders runs. Stopping applies what waits, in order.
    virtual void setRendering(bool rendering) = 0;

protected:
    ~AURenderingSwitch() = default;
};
