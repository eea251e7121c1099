// The keyboard in a real X11 window (under Xvfb) played with the pointer: press, drag across three keys, release.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "BuildTreePaths.h"
#include "ControlColor.h"
#include "RecordingKeyboardDelegate.h"
#include "RenderProbe.h"
#include "SynthKeyboard.h"
#include "UIViewController.h"
#include "UIWindow.h"
#include "UIWindowHost.h"
#include "XTestClient.h"

namespace {

class SynthKeyboardIntegrationTests : public XDisplayTest {};

// The log's length paces the test: one entry after the press, five after the drag, since each of
// the two key changes adds an on and an off, and six after the release. Waiting for these counts
// lets the events travel through the X server before anything is compared.
TEST_F(SynthKeyboardIntegrationTests, PressDragAcrossThreeKeysRelease) {
    auto window = std::make_shared<UIWindow>(CGRect(0, 0, 1024, 120));
    auto root = std::make_shared<UIViewController>();
    auto keyboard = std::make_shared<SynthKeyboard>(CGRect(0, 0, 1024, 84));
    auto delegate = std::make_shared<RecordingKeyboardDelegate>();
    keyboard->setDelegate(delegate);
    keyboard->setPolyphonicMode(true);
    root->view()->addSubview(keyboard);
    window->setRootViewController(root);
    window->makeKeyAndVisible();

    auto host = UIWindowHost::open(window, {.title = "Keyboard test", .parent = std::nullopt, .display = ""});
    const Window xid = host->nativeWindow();
    // Pointer events need a window that is on screen, so nothing is sent until it is mapped.
    ASSERT_TRUE(XTestClient::pumpUntil(*host, [&] { return host->isMapped(); })) << "the window never showed";

    // C3, D3 and E3, low on their white keys.
    const int y = 60, c = 35, d = 103, e = 171;
    client.press(xid, c, y);
    ASSERT_TRUE(XTestClient::pumpUntil(*host, [&] { return delegate->log.size() == 1; })) << "the pressed key's note never came";
    // The keys' probe points are 68 apart, so steps of 10 cannot jump over D. The loop stops at x
    // = 165, and the extra drag below ends exactly on E's probe point at 171.
    for (int x = c + 10; x <= e; x += 10) client.drag(xid, x, y);
    client.drag(xid, e, y);
    ASSERT_TRUE(XTestClient::pumpUntil(*host, [&] { return delegate->log.size() == 5; })) << "the drag's notes never all came";

    host->redraw();
    // E under the pointer lit, D and C released, once the host's drawing has reached the server.
    const auto shot = client.screenshotShowing(xid, [&](const CGImage& picture) {
        // Row 50 is ten pixels above the pointer's row, still on the white keys' lower part.
        return RenderProbe::near(picture.pixel(e, 50), rgb255(170, 170, 170).cgColor()) &&
               RenderProbe::near(picture.pixel(d, 50), {1, 1, 1, 1}) &&
               RenderProbe::near(picture.pixel(c, 50), {1, 1, 1, 1});
    });
    ASSERT_NE(shot, nullptr) << "E lit, D and C released";
    const auto pictures = std::filesystem::path(SX_TEST_BINARY_DIR) / "controls";
    std::filesystem::create_directories(pictures);
    RenderProbe::writePNG(UIImage(shot), (pictures / "keyboard_x11_dragged.png").string());

    client.release(xid, e, y);
    ASSERT_TRUE(XTestClient::pumpUntil(*host, [&] { return delegate->log.size() == 6; })) << "the release's note-off never came";
    // On each key change the new note starts before the old one ends. Taking the entries also
    // empties the log, so this must follow the last wait on its size.
    EXPECT_EQ(delegate->take(), "on 60 v127 | on 62 v127 | off 60 | on 64 v127 | off 62 | off 64");
    EXPECT_TRUE(keyboard->onKeys().empty());
    host->close();
}

}  // namespace
