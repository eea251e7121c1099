#pragma once

// Marks the calling thread as rendering audio for the scope's lifetime. The render entry points (a plug-in
// host's run call, the engine's render cycle for a device or a manual pull) open one; work that must not
// happen there (posting notifications, anything that locks or allocates) asks isRendering() and hands itself
// to the main queue instead. Scopes nest: the mark lasts until the outermost one ends.
class RenderThreadScope {
public:
    RenderThreadScope() noexcept : outer_(rendering_) { rendering_ = true; }
    ~RenderThreadScope() { rendering_ = outer_; }
    RenderThreadScope(const RenderThreadScope&) = delete;
    RenderThreadScope& operator=(const RenderThreadScope&) = delete;

    static bool isRendering() noexcept { return rendering_; }

private:
    static inline thread_local bool rendering_ = false;
    bool outer_;
};
