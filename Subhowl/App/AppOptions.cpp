/*
 * Turns the command line into options and sets the shared device and screen to the chosen layout.
 * handle() runs parse() and returns an exit code when the program is to end, or nothing when it
 * may go on; apply() is a separate step for the caller.
 */
#include "AppOptions.h"

#include "ParentScene.h"
#include "UIDevice.h"
#include "UIScreen.h"

#include <cstdio>

const std::string& AppOptions::usage() {
    static const std::string text = "usage: subhowl [--phone]\n"
                                    "  --phone  the phone's layout (812 x 375) instead of the tablet's (1024 x 768)\n";
    return text;
}

std::optional<AppOptions> AppOptions::parse(const std::vector<std::string>& arguments, std::string* problem) {
    AppOptions options;
    for (const auto& argument : arguments) {
        if (argument == "--phone") {
            options.layout = Layout::phone;
        } else if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else {
            // The first unknown argument ends the parsing, so a --help after it goes unseen.
            if (problem) *problem = "unknown option: " + argument;
            return std::nullopt;
        }
    }
    return options;
}

void AppOptions::apply() const {
    const bool phone = layout == Layout::phone;
    UIDevice::current().setUserInterfaceIdiom(phone ? UIUserInterfaceIdiom::phone : UIUserInterfaceIdiom::pad);
    UIScreen::main().setBounds(phone ? CGRect(0, 0, ParentScene::phoneWidth, ParentScene::phoneHeight)
                                     : CGRect(0, 0, ParentScene::padWidth, ParentScene::padHeight));
}

std::optional<int> AppOptions::handle(int argc, char** argv, AppOptions& options) {
    // Skips the program's name; an argc of 0 gives an empty list.
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    std::string problem;
    auto parsed = parse(arguments, &problem);
    if (!parsed) {
        std::fprintf(stderr, "subhowl: %s\n%s", problem.c_str(), usage().c_str());
        return 2;
    }
    // Help wins over a layout given with it, and the caller's options stay untouched.
    if (parsed->help) {
        std::fputs(usage().c_str(), stdout);
        return 0;
    }
    options = *parsed;
    return std::nullopt;
}
