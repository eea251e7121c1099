/*
 * Passes argument lists to AppOptions::handle with both output streams captured, checking the
 * status, the text and the layout chosen. Applying a layout is then checked on the shared device
 * and screen.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppOptions.h"
#include "UIDevice.h"
#include "UIScreen.h"

namespace {

// Returns -1 when handle gives no status, meaning the app should go on. The text printed is stderr
// followed by stdout, whichever came first.
int handled(std::vector<std::string> arguments, AppOptions& options, std::string* printed = nullptr) {
    std::vector<char*> argv;
    static std::string program = "subhowl";
    argv.push_back(program.data());
    // These pointers lead into the by-value arguments, which live until the function returns.
    for (auto& a : arguments) argv.push_back(a.data());
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const auto status = AppOptions::handle(int(argv.size()), argv.data(), options);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    if (printed) *printed = err + out;
    return status.value_or(-1);
}

TEST(AppOptionsTests, TheCommandLineChoosesTheLayoutOrEnds) {
    AppOptions options;
    std::string printed;
    EXPECT_EQ(handled({}, options), -1);
    EXPECT_EQ(options.layout, AppOptions::Layout::pad);
    EXPECT_EQ(handled({"--phone"}, options), -1);
    EXPECT_EQ(options.layout, AppOptions::Layout::phone);
    EXPECT_EQ(handled({"--help"}, options, &printed), 0);
    EXPECT_EQ(printed, AppOptions::usage());
    // A valid option before the unknown one doesn't save the command line: the status is still 2.
    EXPECT_EQ(handled({"--phone", "--tablet"}, options, &printed), 2);
    EXPECT_EQ(printed, "subhowl: unknown option: --tablet\n" + AppOptions::usage());
    EXPECT_EQ(handled({"extra"}, options), 2);
}

TEST(AppOptionsTests, TheLayoutSetsTheIdiomAndTheScreen) {
    AppOptions phone;
    phone.layout = AppOptions::Layout::phone;
    phone.apply();
    EXPECT_EQ(UIDevice::current().userInterfaceIdiom(), UIUserInterfaceIdiom::phone);
    EXPECT_EQ(UIScreen::main().bounds().size.width, 812);
    // Default options mean the pad, so this also undoes the phone idiom set above.
    AppOptions().apply();
    EXPECT_EQ(UIDevice::current().userInterfaceIdiom(), UIUserInterfaceIdiom::pad);
    EXPECT_EQ(UIScreen::main().bounds().size.height, 768);
}

}  // namespace
