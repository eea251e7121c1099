// A host process of its own for a plug-in bundle: loads the bundle named on the command line, instantiates
// its instrument, plays a note, saves the state and restores it into a second instance (the delayed re-apply
// included), restores a factory preset, and frees it all. The tests run it under a preloaded file-open log.
// Exit status: 0 when every step worked, 1 when one failed, 2 on a wrong call.
#include "LV2TestHost.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

void playNote(LV2TestInstance& synth) {
    synth.noteOn(0, 36, 110);
    synth.render(8192);
    synth.noteOff(0, 36);
    synth.render(2048);
}

int live(const char* bundlePath, const char* pluginURI) {
    LV2TestHost host(bundlePath, pluginURI);
    if (!host.plugin()) {
        std::fprintf(stderr, "no plug-in %s in %s\n", pluginURI, bundlePath);
        return 1;
    }
    LV2TestInstance first(host, 44100);
    if (!first.valid()) {
        std::fprintf(stderr, "the plug-in did not instantiate\n");
        return 1;
    }
    playNote(first);
    LilvState* saved = first.save();
    if (!saved) {
        std::fprintf(stderr, "the plug-in saved no state\n");
        return 1;
    }
    {
        LV2TestInstance second(host, 48000);
        second.restore(saved);
        playNote(second);
        // Long enough for what the plug-in applies a moment after a restore.
        for (auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(800);
             std::chrono::steady_clock::now() < until;) {
            second.render(512);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        for (LilvState* preset : host.presets()) {
            if (preset) second.restore(preset);
            lilv_state_free(preset);
        }
        playNote(second);
    }
    lilv_state_free(saved);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <bundle folder/> <plug-in URI>\n", argv[0]);
        return 2;
    }
    return live(argv[1], argv[2]);
}
