#pragma once

// The standalone app's whole run, what the program's entry calls: the command line, the storyboards with the
// app's own container, then the platform's application main with AppDelegate. Returns the exit status.
class StandaloneApp {
public:
    static int run(int argc, char** argv);
};
