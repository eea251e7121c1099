#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "BuildTreePaths.h"
#include "CGImage.h"
#include "RenderProbe.h"
#include "ServerMadeInput.h"
#include "DispatchTime.h"
#include "UIApplication.h"
#include "UIButton.h"
#include "UITableView.h"
#include "UITextField.h"
#include "UIViewController.h"
#include "UIWindow.h"
#include "UIWindowHost.h"
#include "X11FocusLoan.h"
#include "XTestClient.h"

namespace {

struct Scene {
    std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>(CGRect(0, 0, 320, 240));
    std::shared_ptr<UIViewController> root = std::make_shared<UIViewController>();
    std::shared_ptr<UIView> indicator = std::make_shared<UIView>(CGRect(20, 20, 80, 80));
    std::shared_ptr<UIButton> button = std::make_shared<UIButton>(CGRect(120, 140, 160, 60));
    Scene() {
        root->view()->setBackgroundColor(UIColor::white(0.1, 1));
        indicator->setBackgroundColor(UIColor::red());
        button->setTitle("Go");
        button->setBackgroundColor(UIColor::gray());
        button->addTarget([this](UIControl&, UIEvent*) { indicator->setBackgroundColor(UIColor::green()); },
                          UIControlEvents::touchUpInside);
        root->view()->addSubview(indicator);
        root->view()->addSubview(button);
        window->setRootViewController(root);
        window->makeKeyAndVisible();
    }
};

class UIWindowHostIntegrationTests : public XDisplayTest {
protected:
    // The scene in a window with a text field, clicked so that keys go to it.
    void openWithFocusedField(Scene& scene, std::shared_ptr<UITextField>& field, std::unique_ptr<UIWindowHost>& host) {
        field = std::make_shared<UITextField>(CGRect(120, 20, 180, 30));
        scene.root->view()->addSubview(field);
        host = UIWindowHost::open(scene.window, {.title = "UIKit test", .parent = std::nullopt, .display = ""});
        ASSERT_TRUE(XTestClient::pumpUntil(*host, [&] { return host->isMapped(); }));
        client.click(host->nativeWindow(), 200, 35);
        ASSERT_TRUE(XTestClient::pumpUntil(*host, [&] { return field->isFirstResponder(); }));
    }
    // Waits until `done` holds, for as long as a busy machine may take to deliver the events, without turning any
    // window of ours.
    static bool waitUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done())
            if (std::chrono::steady_clock::now() > deadline) return false;
            else std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return true;
    }
    // A plug-in host's window, shown, for a window to open inside.
    Window pluginHostsWindow(unsigned width, unsigned height) {
        const int screen = DefaultScreen(client.display);
        const Window parent = XCreateSimpleWindow(client.display, RootWindow(client.display, screen), 0, 0, width,
                                                  height, 0, WhitePixel(client.display, screen),
                                                  WhitePixel(client.display, screen));
        XMapWindow(client.display, parent);
        XSync(client.display, False);
        return parent;
    }
};

TEST_F(UIWindowHostIntegrationTests, AClickOnAButtonChangesWhatTheWindowShows) {
    Scene scene;
    auto host = UIWindowHost::open(scene.window, {.title = "UIKit test", .parent = std::nullopt, .display = ""});
    const Window xid = host->nativeWindow();
    ASSERT_TRUE(XTestClient::pumpUntil(*host, [&] { return host->isMapped(); }));
    host->redraw();

    // The host's drawing reaches the server on its own connection: the pictures are taken until they show it.
    auto before = client.screenshotShowing(xid, [](const CGImage& shot) {
        return RenderProbe::near(shot.pixel(60, 60), {1, 0, 0, 1}) &&
               RenderProbe::near(shot.pixel(130, 150), {0.5, 0.5, 0.5, 1}, 0.03);
    });
    ASSERT_NE(before, nullptr) << "the red indicator and the grey button";

    client.click(xid, 200, 170);
    ASSERT_TRUE(
        XTestClient::pumpUntil(*host, [&] { return scene.indicator->backgroundColor() == UIColor::green(); }));
    host->processEvents(0);
    auto after = client.screenshotShowing(xid, [](const CGImage& shot) {
        return RenderProbe::near(shot.pixel(60, 60), {0, 1, 0, 1});
    });
    ASSERT_NE(after, nullptr) << "the indicator turned green";
    const auto png = after->pngData();
    std::ofstream(std::filesystem::path(SX_TEST_BINARY_DIR) / "UIWindowHostClick.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));

    // Hidden (as when minimised): the app goes to the background; shown again: back to active.
    XUnmapWindow(client.display, xid);
    XFlush(client.display);
    ASSERT_TRUE(XTestClient::pumpUntil(*host, [] {
        return UIApplication::shared().applicationState() == UIApplicationState::background;
    }));
    EXPECT_FALSE(scene.window->isVisible());
    XMapWindow(client.display, xid);
    XFlush(client.display);
    ASSERT_TRUE(XTestClient::pumpUntil(*host, [] {
        return UIApplication::shared().applicationState() == UIApplicationState::active;
    }));
    host->close();
    EXPECT_FALSE(host->isOpen());
}

// A top-level window names its program for desktops to group it by (WM_CLASS), and its title in UTF-8 as desktops
// show it (_NET_WM_NAME), also once the title changes.
TEST_F(UIWindowHostIntegrationTests, ATopLevelWindowNamesItsProgramAndItsTitleForDesktops) {
    Scene scene;
    auto host = UIWindowHost::open(scene.window, {.title = "B\u00e4ss test",
                                                  .parent = std::nullopt,
                                                  .display = "",
                                                  .resourceName = "bass-test",
                                                  .resourceClass = "BassTest"});
    const Window xid = host->nativeWindow();
    EXPECT_TRUE(XTestClient::pumpUntil(*host, [&] { return client.utf8Title(xid) == "B\u00e4ss test"; }))
        << client.utf8Title(xid);
    EXPECT_EQ(client.windowClass(xid), (std::pair<std::string, std::string>{"bass-test", "BassTest"}));
    host->setTitle("B\u00e4ss test (silent)");
    EXPECT_TRUE(XTestClient::pumpUntil(*host, [&] { return client.utf8Title(xid) == "B\u00e4ss test (silent)"; }))
        << client.utf8Title(xid);
    host->close();
}

TEST_F(UIWindowHostIntegrationTests, KeysTypeIntoTheFocusedField) {
    Scene scene;
    std::shared_ptr<UITextField> field;
    std::unique_ptr<UIWindowHost> host;
    openWithFocusedField(scene, field, host);
    if (HasFatalFailure()) return;
    for (KeySym sym : {XK_b, XK_a, XK_s, XK_s, XK_BackSpace}) client.key(host->nativeWindow(), sym);
    EXPECT_TRUE(XTestClient::pumpUntil(*host, [&] { return field->text() == "bas"; }))
        << field->text().value_or("");
    field->resignFirstResponder();
    host->close();
}

// Ctrl+A and Ctrl+X in the app's window put the field's text on the desktop's clipboard, which other programs
// read (as UTF-8 or Latin-1); Home and Ctrl+V in a window inside a plug-in host's paste it there, and Ctrl+V
// again pastes what another program copied since.
TEST_F(UIWindowHostIntegrationTests, TheEditingShortcutsCopyAndPasteThroughTheDesktopsClipboard) {
    Scene app;
    std::shared_ptr<UITextField> field;
    std::unique_ptr<UIWindowHost> appHost;
    openWithFocusedField(app, field, appHost);
    if (HasFatalFailure()) return;
    field->setText("Saw B\u00e4ss");
    client.key(appHost->nativeWindow(), XK_a, ControlMask);
    client.key(appHost->nativeWindow(), XK_x, ControlMask);
    ASSERT_TRUE(XTestClient::pumpUntil(*appHost, [&] { return field->text() == ""; })) << field->text().value_or("");
    const auto turn = [&] { appHost->processEvents(0.01); };
    EXPECT_EQ(client.clipboardText("UTF8_STRING", turn), "Saw B\u00e4ss");
    EXPECT_EQ(client.clipboardText("STRING", turn), "Saw B\xe4ss");

    const Window parent = pluginHostsWindow(320, 240);
    Scene plugIn;
    auto pasteInto = std::make_shared<UITextField>(CGRect(120, 20, 180, 30));
    pasteInto->setText("Growl");
    plugIn.root->view()->addSubview(pasteInto);
    auto plugInHost = UIWindowHost::open(plugIn.window, {.title = "", .parent = parent, .display = ""});
    ASSERT_TRUE(XTestClient::pumpUntil(*plugInHost, [&] { return plugInHost->isMapped(); }));
    client.click(plugInHost->nativeWindow(), 200, 35);
    ASSERT_TRUE(XTestClient::pumpUntil(*plugInHost, [&] { return pasteInto->isFirstResponder(); }));
    client.key(plugInHost->nativeWindow(), XK_Home);
    client.key(plugInHost->nativeWindow(), XK_v, ControlMask);
    EXPECT_TRUE(XTestClient::pumpUntil(*plugInHost, [&] { return pasteInto->text() == "Saw B\u00e4ssGrowl"; }))
        << pasteInto->text().value_or("");

    // Another program copies: Ctrl+V pastes its text, asked of it.
    client.copyToClipboard("Sub");
    client.key(plugInHost->nativeWindow(), XK_v, ControlMask);
    EXPECT_TRUE(XTestClient::pumpUntil(*plugInHost, [&] {
        client.serveClipboard();
        return pasteInto->text() == "Saw B\u00e4ssSubGrowl";
    })) << pasteInto->text().value_or("");
    pasteInto->resignFirstResponder();
    plugInHost->close();
    appHost->close();
    XDestroyWindow(client.display, parent);
}

// Two windows of one process, as two instances of the plug-in in one host: the keys typed in one never edit the
// field that has the focus in the other.
TEST_F(UIWindowHostIntegrationTests, KeysEditOnlyTheFieldOfTheWindowTheyAreTypedIn) {
    Scene a;
    std::shared_ptr<UITextField> fieldA;
    std::unique_ptr<UIWindowHost> hostA;
    openWithFocusedField(a, fieldA, hostA);
    if (HasFatalFailure()) return;
    Scene b;
    std::shared_ptr<UITextField> fieldB;
    std::unique_ptr<UIWindowHost> hostB;
    openWithFocusedField(b, fieldB, hostB);
    if (HasFatalFailure()) return;
    ASSERT_FALSE(fieldA->isFirstResponder());
    fieldB->setText("Growl");
    const Window inB = hostB->nativeWindow(), inA = hostA->nativeWindow();
    client.key(inB, XK_a, ControlMask);
    ASSERT_TRUE(XTestClient::pumpUntil(*hostB, [&] { return fieldB->selectedRange().has_value(); }));

    for (KeySym sym : {XK_Home, XK_Delete, XK_End, XK_Left, XK_BackSpace, XK_q}) client.key(inA, sym);
    for (KeySym sym : {XK_a, XK_x}) client.key(inA, sym, ControlMask);
    // A click after the keys: once it is seen, the keys before it were handled.
    client.click(inA, 200, 170);
    ASSERT_TRUE(XTestClient::pumpUntil(*hostA, [&] { return a.indicator->backgroundColor() == UIColor::green(); }));
    hostB->processEvents(0);
    EXPECT_EQ(fieldB->text(), "Growl");
    EXPECT_TRUE(fieldB->selectedRange().has_value());
    EXPECT_EQ(fieldA->text(), "");

    // In their own window, the same keys edit it.
    client.key(inB, XK_x, ControlMask);
    client.key(inB, XK_q);
    EXPECT_TRUE(XTestClient::pumpUntil(*hostB, [&] { return fieldB->text() == "q"; })) << fieldB->text().value_or("");
    fieldB->resignFirstResponder();
    hostB->close();
    hostA->close();
}

// A desktop plug-in host's window: the host takes keys for its shortcuts in a window of its own, which has the
// keyboard focus, beside the windows it embeds plug-ins' interfaces in (two: one for each of two instances). With
// `asksForTheFocus`, its top-level window is one a window manager asks to take the focus (WM_TAKE_FOCUS), as a
// toolkit's is: it then puts the focus in its window for keys, in its turns of answer().
struct KeyTakingHost {
    Display* display;
    Window top, keys, socket, otherSocket;
    Atom takeFocus;
    explicit KeyTakingHost(Display* d, bool asksForTheFocus = false)
        : display(d), takeFocus(XInternAtom(d, "WM_TAKE_FOCUS", False)) {
        const int screen = DefaultScreen(d);
        const unsigned long white = WhitePixel(d, screen);
        top = XCreateSimpleWindow(d, RootWindow(d, screen), 0, 0, 720, 300, 0, white, white);
        keys = XCreateSimpleWindow(d, top, 0, 0, 720, 40, 0, white, white);
        socket = XCreateSimpleWindow(d, top, 0, 50, 320, 240, 0, white, white);
        otherSocket = XCreateSimpleWindow(d, top, 360, 50, 320, 240, 0, white, white);
        XSelectInput(d, keys, KeyPressMask);
        if (asksForTheFocus) XSetWMProtocols(d, top, &takeFocus, 1);
        XMapSubwindows(d, top);
        XMapWindow(d, top);
        XSync(d, False);
        XSetInputFocus(d, keys, RevertToParent, CurrentTime);
        XSync(d, False);
    }
    ~KeyTakingHost() {
        if (top != None) XDestroyWindow(display, top);
    }
    // The host closes the window, and every window in it with it.
    void destroy() {
        XDestroyWindow(display, top);
        XSync(display, False);
        top = None;
    }
    // Whether a key reached the host's own window since it was last asked.
    bool tookKey() {
        XEvent e;
        return XCheckTypedWindowEvent(display, keys, KeyPress, &e);
    }
    void answer() {
        XEvent e;
        while (XCheckTypedWindowEvent(display, top, ClientMessage, &e))
            if (Atom(e.xclient.data.l[0]) == takeFocus) XSetInputFocus(display, keys, RevertToParent, e.xclient.data.l[1]);
    }
};

// A click in a text field of a window inside a host's takes the keyboard focus from the host, so that typing
// edits the field, not the host's shortcuts; editing's end (Done, Escape) gives it back.
TEST_F(UIWindowHostIntegrationTests, AFieldInsideAHostsWindowTakesTheKeysWhileItIsEdited) {
    KeyTakingHost desktopHost(client.display);
    Scene scene;
    auto field = std::make_shared<UITextField>(CGRect(120, 20, 180, 30));
    scene.root->view()->addSubview(field);
    auto host = UIWindowHost::open(scene.window, {.title = "", .parent = desktopHost.socket, .display = ""});
    ASSERT_TRUE(XTestClient::pumpUntil(*host, [&] { return host->isMapped(); }));
    client.keyToFocus(XK_space);
    ASSERT_TRUE(XTestClient::pumpUntil(*host, [&] { return desktopHost.tookKey(); })) << "the host has the keys";

    client.click(host->nativeWindow(), 200, 35);
    ASSERT_TRUE(XTestClient::pumpUntil(*host, [&] { return field->isFirstResponder(); }));
    for (KeySym sym : {XK_a, XK_space, XK_q}) client.keyToFocus(sym);
    EXPECT_TRUE(XTestClient::pumpUntil(*host, [&] { return field->text() == "a q"; })) << field->text().value_or("");
    EXPECT_FALSE(desktopHost.tookKey());

    // The user went to the host's window meanwhile and clicks into the field again, still being edited.
    XSetInputFocus(client.display, desktopHost.keys, RevertToParent, CurrentTime);
    client.click(host->nativeWindow(), 200, 35);
    ASSERT_TRUE(XTestClient::pumpUntil(*host, [&] { return client.keyboardFocus() == host->nativeWindow(); }));
    client.keyToFocus(XK_s);
    EXPECT_TRUE(XTestClient::pumpUntil(*host, [&] { return field->text() == "a qs"; })) << field->text().value_or("");

    // Done.
    field->resignFirstResponder();
    ASSERT_TRUE(XTestClient::pumpUntil(*host, [&] { return client.keyboardFocus() == desktopHost.keys; }));
    client.keyToFocus(XK_space);
    EXPECT_TRUE(XTestClient::pumpUntil(*host, [&] { return desktopHost.tookKey(); })) << "the host has the keys again";
    EXPECT_EQ(field->text(), "a qs");

    // Escape ends editing too.
    client.click(host->nativeWindow(), 200, 35);
    ASSERT_TRUE(XTestClient::pumpUntil(*host, [&] { return client.keyboardFocus() == host->nativeWindow(); }));
    client.keyToFocus(XK_Escape);
    EXPECT_TRUE(XTestClient::pumpUntil(*host, [&] { return client.keyboardFocus() == desktopHost.keys; }));
    EXPECT_FALSE(field->isFirstResponder());
    host->close();
}

// A click in the host's own window, beside the plug-in's, ends the editing of the field as a click beside it in the
// plug-in's window would, and the host has the keys again: the click is a real one, made by the server, which the
// host's window gets and the plug-in's does not.
TEST_F(UIWindowHostIntegrationTests, AClickInTheHostsWindowEndsEditingAndGivesTheHostTheKeys) {
    ServerMadeInput mouse(client.display);
    if (!mouse.isAvailable()) GTEST_SKIP() << "the X server makes no input of its own (no XTEST)";
    KeyTakingHost desktopHost(client.display);
    Scene scene;
    auto field = std::make_shared<UITextField>(CGRect(120, 20, 180, 30));
    scene.root->view()->addSubview(field);
    auto host = UIWindowHost::open(scene.window, {.title = "", .parent = desktopHost.socket, .display = ""});
    ASSERT_TRUE(XTestClient::pumpUntil(*host, [&] { return host->isMapped(); }));
    const auto clickIn = [&](Window window, int x, int y) {
        Window child = 0;
        int rootX = 0, rootY = 0;
        XTranslateCoordinates(client.display, window, DefaultRootWindow(client.display), x, y, &rootX, &rootY, &child);
        mouse.click(rootX, rootY);
    };

    clickIn(host->nativeWindow(), 200, 35);
    ASSERT_TRUE(XTestClient::pumpUntil(*host, [&] { return client.keyboardFocus() == host->nativeWindow(); }));
    client.keyToFocus(XK_a);
    ASSERT_TRUE(XTestClient::pumpUntil(*host, [&] { return field->text() == "a"; })) << field->text().value_or("");

    clickIn(desktopHost.keys, 200, 20);
    EXPECT_TRUE(XTestClient::pumpUntil(*host, [&] { return client.keyboardFocus() == desktopHost.keys; }));
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_EQ(field->text(), "a");
    host->close();
}

// An interface inside a host's window, with a field, as each instance of a plug-in shows it.
struct EmbeddedScene {
    Scene scene;
    std::shared_ptr<UITextField> field = std::make_shared<UITextField>(CGRect(120, 20, 180, 30));
    std::unique_ptr<UIWindowHost> host;
    explicit EmbeddedScene(Window socket) {
        scene.root->view()->addSubview(field);
        host = UIWindowHost::open(scene.window, {.title = "", .parent = socket, .display = ""});
    }
    Window window() const { return host->nativeWindow(); }
};

// Two instances' interfaces in one host's window: a field clicked in the second while the first's is edited ends
// that edit, and the second takes the focus before the first has had its turn to give it back. Keys typed in
// either edit only its own field; the second's edit ending gives the keys to the host, not to the first window,
// which no longer edits and would drop them: whichever window began, and also when the first closes before its
// turn.
TEST_F(UIWindowHostIntegrationTests, TwoInterfacesInOneHostEditWithTheirOwnKeysAndLeaveTheKeysToTheHost) {
    struct Case {
        const char* name;
        bool aBegins;
        bool firstCloses;
    };
    for (const auto& c : {Case{"A, then B", true, false}, Case{"B, then A", false, false},
                          Case{"A, then B; A closes", true, true}, Case{"B, then A; B closes", false, true}}) {
        SCOPED_TRACE(c.name);
        KeyTakingHost desktopHost(client.display);
        EmbeddedScene a(desktopHost.socket), b(desktopHost.otherSocket);
        ASSERT_TRUE(XTestClient::pumpUntil(*a.host, [&] { return a.host->isMapped(); }));
        ASSERT_TRUE(XTestClient::pumpUntil(*b.host, [&] { return b.host->isMapped(); }));
        auto& first = c.aBegins ? a : b;
        auto& second = c.aBegins ? b : a;

        client.click(first.window(), 200, 35);
        ASSERT_TRUE(XTestClient::pumpUntil(*first.host, [&] { return client.keyboardFocus() == first.window(); }));
        client.click(second.window(), 200, 35);
        ASSERT_TRUE(XTestClient::pumpUntil(*second.host, [&] { return client.keyboardFocus() == second.window(); }));
        ASSERT_FALSE(first.field->isFirstResponder());
        if (c.firstCloses) first.host->close();
        else first.host->processEvents(0);
        EXPECT_EQ(client.keyboardFocus(), second.window()) << "the second window keeps the keys";

        if (!c.firstCloses) {
            for (KeySym sym : {XK_q, XK_w}) client.key(first.window(), sym);
            // A click after the keys: once it is seen, the keys before it were handled.
            client.click(first.window(), 200, 170);
            ASSERT_TRUE(XTestClient::pumpUntil(
                *first.host, [&] { return first.scene.indicator->backgroundColor() == UIColor::green(); }));
        }
        client.key(second.window(), XK_s);
        EXPECT_TRUE(XTestClient::pumpUntil(*second.host, [&] { return second.field->text() == "s"; }))
            << second.field->text().value_or("");
        EXPECT_EQ(first.field->text(), "");

        second.field->resignFirstResponder();
        EXPECT_TRUE(
            XTestClient::pumpUntil(*second.host, [&] { return client.keyboardFocus() == desktopHost.keys; }))
            << "the focus is with window " << client.keyboardFocus()
            << (client.keyboardFocus() == first.window() ? ", the first interface's" : "");
        client.keyToFocus(XK_space);
        EXPECT_TRUE(XTestClient::pumpUntil(*second.host, [&] { return desktopHost.tookKey(); }))
            << "the host has the keys again";
        second.host->close();
        first.host->close();
    }
}

// The host's window that had the keys when editing began is gone when it ends: the host's top-level window has
// them, not whatever window the pointer happens to be over.
TEST_F(UIWindowHostIntegrationTests, AnEditsEndGivesTheKeysToTheHostWhenTheWindowThatHadThemIsGone) {
    KeyTakingHost desktopHost(client.display);
    EmbeddedScene plugIn(desktopHost.socket);
    ASSERT_TRUE(XTestClient::pumpUntil(*plugIn.host, [&] { return plugIn.host->isMapped(); }));
    client.click(plugIn.window(), 200, 35);
    ASSERT_TRUE(XTestClient::pumpUntil(*plugIn.host, [&] { return client.keyboardFocus() == plugIn.window(); }));
    XDestroyWindow(client.display, desktopHost.keys);
    XSync(client.display, False);

    plugIn.field->resignFirstResponder();
    EXPECT_TRUE(XTestClient::pumpUntil(*plugIn.host, [&] { return client.keyboardFocus() == desktopHost.top; }))
        << "the focus is with window " << client.keyboardFocus();
    plugIn.host->close();
}

// Two instances' interfaces, each in a window of the host's own, as a desktop host shows plug-ins: the first's edit
// takes the keys from its host window's window for keys, the second's takes them on, from wherever they are when
// its turn comes (the first's window, or the second's host window, the window manager having just focused it, before
// or after that window's program had put the focus in its window for keys); then the first's host window closes
// (hidden, or destroyed, the first's interface closing then or later), taking the window where the host had the keys
// with it. The second's edit ends: the keys go to the second's host window, in its window for keys, never left on
// the host's top-level window, where they would reach whatever window the pointer is over.
TEST_F(UIWindowHostIntegrationTests, AnEditsEndGivesTheKeysToTheHostWhicheverWindowLentThemAndClosed) {
    enum class SecondTakes { fromTheFirst, fromItsHostsTopLevelWindow, fromItsHostsWindowForKeys };
    enum class FirstCloses { hiddenByItsHost, destroyedAndClosedLater, destroyedAndClosedAtOnce };
    struct Case {
        const char* name;
        SecondTakes takes;
        FirstCloses closes;
    };
    for (const auto& c : {
             Case{"from the first; its host window hidden", SecondTakes::fromTheFirst, FirstCloses::hiddenByItsHost},
             Case{"from the first; its host window destroyed, the first closing later", SecondTakes::fromTheFirst,
                  FirstCloses::destroyedAndClosedLater},
             Case{"from the first; its host window destroyed, the first closing at once", SecondTakes::fromTheFirst,
                  FirstCloses::destroyedAndClosedAtOnce},
             Case{"from its host's top-level window; the first's hidden", SecondTakes::fromItsHostsTopLevelWindow,
                  FirstCloses::hiddenByItsHost},
             Case{"from its host's top-level window; the first's destroyed", SecondTakes::fromItsHostsTopLevelWindow,
                  FirstCloses::destroyedAndClosedAtOnce},
             Case{"from its host's window for keys; the first's hidden", SecondTakes::fromItsHostsWindowForKeys,
                  FirstCloses::hiddenByItsHost},
         }) {
        SCOPED_TRACE(c.name);
        KeyTakingHost firstsHost(client.display, true), secondsHost(client.display, true);
        EmbeddedScene first(firstsHost.socket), second(secondsHost.socket);
        ASSERT_TRUE(XTestClient::pumpUntil(*first.host, [&] { return first.host->isMapped(); }));
        ASSERT_TRUE(XTestClient::pumpUntil(*second.host, [&] { return second.host->isMapped(); }));
        XSetInputFocus(client.display, firstsHost.keys, RevertToParent, CurrentTime);
        client.click(first.window(), 200, 35);
        ASSERT_TRUE(XTestClient::pumpUntil(*first.host, [&] { return client.keyboardFocus() == first.window(); }));

        if (c.takes != SecondTakes::fromTheFirst) {
            XSetInputFocus(client.display, secondsHost.top, RevertToParent, CurrentTime);
            if (c.takes == SecondTakes::fromItsHostsWindowForKeys)
                XSetInputFocus(client.display, secondsHost.keys, RevertToParent, CurrentTime);
            XSync(client.display, False);
        }
        client.click(second.window(), 200, 35);
        ASSERT_TRUE(XTestClient::pumpUntil(*second.host, [&] { return client.keyboardFocus() == second.window(); }));

        if (c.closes == FirstCloses::hiddenByItsHost) XUnmapWindow(client.display, firstsHost.top);
        else firstsHost.destroy();
        XSync(client.display, False);
        if (c.closes == FirstCloses::destroyedAndClosedAtOnce) first.host->close();
        else first.host->processEvents(0);
        client.keyToFocus(XK_Escape);
        ASSERT_TRUE(XTestClient::pumpUntil(*second.host, [&] { return client.keyboardFocus() != second.window(); }));
        // The host's turns only, from now on: the edit's end itself gave the host what it needs to take the keys.
        EXPECT_TRUE(waitUntil([&] {
            secondsHost.answer();
            return client.keyboardFocus() == secondsHost.keys;
        })) << "the focus is with window " << client.keyboardFocus()
            << (client.keyboardFocus() == secondsHost.top ? ", the host's top-level one" : "");
        EXPECT_FALSE(second.field->isFirstResponder());
        client.keyToFocus(XK_space);
        EXPECT_TRUE(XTestClient::pumpUntil(*second.host, [&] { return secondsHost.tookKey(); }))
            << "the host has the keys again";
        second.host->close();
        first.host->close();
    }
}

// Just after an edit's end gave the keys back, the window manager puts them on the host's top-level window itself,
// its message asking the host's program to take them carrying a time older than the focus's, so that the program's
// answer is refused; or the host puts them on the plug-in's window, which no longer edits. Either way keys would be
// lost: the window hands them back again, and the host has them in its window for keys.
TEST_F(UIWindowHostIntegrationTests, KeysLeftWhereTheyAreLostJustAfterAnEditsEndGoBackToTheHost) {
    for (const bool onTheTopLevelWindow : {true, false}) {
        SCOPED_TRACE(onTheTopLevelWindow ? "on the host's top-level window" : "on the plug-in's window");
        KeyTakingHost desktopHost(client.display, true);
        EmbeddedScene plugIn(desktopHost.socket);
        ASSERT_TRUE(XTestClient::pumpUntil(*plugIn.host, [&] { return plugIn.host->isMapped(); }));
        client.click(plugIn.window(), 200, 35);
        ASSERT_TRUE(XTestClient::pumpUntil(*plugIn.host, [&] { return client.keyboardFocus() == plugIn.window(); }));
        client.keyToFocus(XK_Escape);
        ASSERT_TRUE(XTestClient::pumpUntil(*plugIn.host, [&] { return client.keyboardFocus() == desktopHost.keys; }));
        const auto given = std::chrono::steady_clock::now();

        if (onTheTopLevelWindow) {
            XSetInputFocus(client.display, desktopHost.top, RevertToParent, CurrentTime);
            XEvent takeFocus{};
            takeFocus.xclient.type = ClientMessage;
            takeFocus.xclient.window = desktopHost.top;
            takeFocus.xclient.message_type = XInternAtom(client.display, "WM_PROTOCOLS", False);
            takeFocus.xclient.format = 32;
            takeFocus.xclient.data.l[0] = long(desktopHost.takeFocus);
            takeFocus.xclient.data.l[1] = 1;  // long before the focus's time
            XSendEvent(client.display, desktopHost.top, False, NoEventMask, &takeFocus);
        } else {
            XSetInputFocus(client.display, plugIn.window(), RevertToParent, CurrentTime);
        }
        XSync(client.display, False);
        ASSERT_LT(std::chrono::steady_clock::now() - given, X11FocusLoan::followUpTime)
            << "the machine took longer to move the keys than the window looks after them";
        EXPECT_TRUE(XTestClient::pumpUntil(*plugIn.host, [&] {
            desktopHost.answer();
            return client.keyboardFocus() == desktopHost.keys;
        })) << "the focus is with window " << client.keyboardFocus();
        client.keyToFocus(XK_space);
        EXPECT_TRUE(XTestClient::pumpUntil(*plugIn.host, [&] { return desktopHost.tookKey(); }))
            << "the host has the keys again";
        plugIn.host->close();
    }
}

// Rows of 40 in a table of 200: a list to scroll.
class ListSource : public UITableViewDataSource {
public:
    int numberOfRows(UITableView&, int) override { return 30; }
    std::shared_ptr<UITableViewCell> cellForRow(UITableView&, const IndexPath&) override {
        return std::make_shared<UITableViewCell>();
    }
};

// The wheel scrolls the list under the pointer, by clicks that other programs send and by the server's own (which
// come through XInput 2 where the server has it); Escape closes a pop-over.
TEST_F(UIWindowHostIntegrationTests, TheWheelScrollsTheListUnderThePointerAndEscapeClosesThePopOver) {
    Scene scene;
    auto source = std::make_shared<ListSource>();
    auto table = std::make_shared<UITableView>(CGRect(0, 0, 100, 200));
    table->setRowHeight(40);
    table->setDataSource(source);
    scene.root->view()->addSubview(table);
    auto host = UIWindowHost::open(scene.window, {.title = "UIKit test", .parent = std::nullopt, .display = ""});
    ASSERT_TRUE(XTestClient::pumpUntil(*host, [&] { return host->isMapped(); }));
    const Window window = host->nativeWindow();

    client.wheel(window, 50, 100, 5);
    ASSERT_TRUE(XTestClient::pumpUntil(*host, [&] { return table->contentOffset().y > 0; }));
    const CGFloat oneClick = table->contentOffset().y;
    client.wheel(window, 50, 100, 5);
    EXPECT_TRUE(XTestClient::pumpUntil(*host, [&] { return table->contentOffset().y == 2 * oneClick; }))
        << table->contentOffset().y;
    client.wheel(window, 50, 100, 4);
    EXPECT_TRUE(XTestClient::pumpUntil(*host, [&] { return table->contentOffset().y == oneClick; }))
        << table->contentOffset().y;
    // Clicks beside the list and sideways scroll nothing: the next click down, which the server delivers after
    // them, brings the list to two clicks exactly. That one is the server's own, made as a device's (xdotool
    // sends it through the test extension).
    client.wheel(window, 200, 100, 5);
    client.wheel(window, 50, 100, 7);
    const std::string xdotool = "xdotool mousemove --window " + std::to_string(window) + " 50 100 click 5";
    ASSERT_EQ(std::system(xdotool.c_str()), 0);
    EXPECT_TRUE(XTestClient::pumpUntil(*host, [&] { return table->contentOffset().y == 2 * oneClick; }))
        << table->contentOffset().y;

    auto popover = std::make_shared<UIViewController>();
    popover->setModalPresentationStyle(UIModalPresentationStyle::popover);
    popover->setPreferredContentSize({120, 80});
    scene.root->present(popover, false);
    client.key(window, XK_Escape);
    EXPECT_TRUE(XTestClient::pumpUntil(*host, [&] { return scene.window->topViewController() == scene.root; }));
    host->close();
}

TEST_F(UIWindowHostIntegrationTests, KeysOfAnyScriptTypeTheirLetters) {
    Scene scene;
    std::shared_ptr<UITextField> field;
    std::unique_ptr<UIWindowHost> host;
    openWithFocusedField(scene, field, host);
    if (HasFatalFailure()) return;
    // A Cyrillic layout's own symbols, then letters that only have Unicode symbols.
    for (KeySym sym : {XK_Cyrillic_BE, XK_Cyrillic_a, XK_Cyrillic_es}) client.typeSymbol(host->nativeWindow(), sym);
    client.type(host->nativeWindow(), U" \u4f4e\u97f3");
    EXPECT_TRUE(XTestClient::pumpUntil(*host, [&] { return field->text() == "\u0411\u0430\u0441 \u4f4e\u97f3"; }))
        << field->text().value_or("");
    field->resignFirstResponder();
    host->close();
}

TEST_F(UIWindowHostIntegrationTests, TheWindowOpensInsideAPluginHostsWindow) {
    const Window parent = pluginHostsWindow(400, 300);

    Scene scene;
    auto host = UIWindowHost::open(scene.window, {.title = "", .parent = parent, .display = ""});
    ASSERT_TRUE(XTestClient::pumpUntil(*host, [&] { return host->isMapped(); }));
    host->redraw();
    XSync(client.display, False);
    Window rootReturn, parentReturn, *children = nullptr;
    unsigned count = 0;
    XQueryTree(client.display, host->nativeWindow(), &rootReturn, &parentReturn, &children, &count);
    if (children) XFree(children);
    EXPECT_EQ(parentReturn, parent);

    client.click(host->nativeWindow(), 200, 170);
    ASSERT_TRUE(
        XTestClient::pumpUntil(*host, [&] { return scene.indicator->backgroundColor() == UIColor::green(); }));
    host->processEvents(0);
    // The host's window, seen through the plug-in host's.
    EXPECT_NE(client.screenshotShowing(parent, [](const CGImage& shot) {
        return RenderProbe::near(shot.pixel(60, 60), {0, 1, 0, 1});
    }), nullptr) << "the indicator turned green";
    host->close();
    XDestroyWindow(client.display, parent);
}

}  // namespace
