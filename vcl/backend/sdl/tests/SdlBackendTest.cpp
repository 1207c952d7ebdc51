// The real window system. The tests that open windows run on an X server of
// their own (Xvfb); they look at the result through Xlib, as another program
// on the same display would, and feed input through both X and SDL's own
// queue.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "vcl/System.h"
#include "vcl/backend/sdl/SdlBackend.h"

// Xlib's macros (None, Bool, Expose, ...) go last: they break the headers
// above, and InputKind::Expose below.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#undef Expose

#include "vcl/backend/sdl/tests/VirtualPad.h"
#include "vcl/backend/sdl/tests/x11/TestDisplay.h"

// Where the window system is missing, these tests skip and say why; a strict
// build (CI) requires it, so that a broken X server cannot turn them green.
#ifdef KIRPAL_STRICT
#define SKIP_WITHOUT(why) GTEST_FAIL() << (why) << ", which a strict build requires"
#else
#define SKIP_WITHOUT(why) GTEST_SKIP() << (why)
#endif

namespace {

using testx11::FindOnPath;
using testx11::StartXvfb;
using testx11::TestDisplay;
using testx11::XServer;
using vcl::InputEvent;
using vcl::InputKind;
using vcl::WindowDesc;
using vcl::WindowId;
using vcl::WindowPixels;

struct XWindow {
    Display* display = nullptr;
    Window window = 0;
};

XWindow XOf(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return {};
    return {info.info.x11.display, info.info.x11.window};
}

// The names of the atoms a window property lists.
std::vector<std::string> AtomNames(XWindow x, const char* property) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::vector<std::string> names;
    if (XGetWindowProperty(x.display, x.window, XInternAtom(x.display, property, False), 0, 32,
                           False, XA_ATOM, &type, &format, &count, &after, &data) != Success ||
        data == nullptr)
        return names;
    for (unsigned long i = 0; i < count; ++i) {
        char* name = XGetAtomName(x.display, reinterpret_cast<Atom*>(data)[i]);
        names.emplace_back(name);
        XFree(name);
    }
    XFree(data);
    return names;
}

class SdlBackendTest : public testing::Test {
protected:
    void SetUp() override {
        if (TestDisplay() == nullptr) SKIP_WITHOUT("no X server (no Xvfb, DISPLAY not set)");
        // The scale the windows are presented at, whatever the test's
        // environment says.
        setenv("KIRPAL_SCALE", scale_, 1);
        backend_ = std::make_unique<vcl::SdlBackend>();
    }
    void TearDown() override { unsetenv("KIRPAL_SCALE"); }

    WindowId Create(WindowDesc desc) {
        WindowId id = backend_->NewWindow(desc);
        EXPECT_NE(id, vcl::kNoWindow);
        return id;
    }

    WindowId CreateAt(int left, int top, int width, int height, bool resizable = false) {
        WindowDesc desc;
        desc.caption = "Кирпал";
        desc.left = left;
        desc.top = top;
        desc.clientWidth = width;
        desc.clientHeight = height;
        desc.resizable = resizable;
        return Create(desc);
    }

    XWindow X(WindowId id) {
        XWindow x = XOf(backend_->NativeWindow(id));
        EXPECT_NE(x.display, nullptr) << "not an X11 window";
        return x;
    }

    std::uint32_t SdlId(WindowId id) { return SDL_GetWindowID(backend_->NativeWindow(id)); }

    // Where the client area is on the screen, and its size.
    SDL_Rect ClientOnScreen(WindowId id) {
        XWindow x = X(id);
        int left = 0, top = 0;
        Window child;
        XTranslateCoordinates(x.display, x.window, DefaultRootWindow(x.display), 0, 0, &left, &top,
                              &child);
        XWindowAttributes attributes;
        XGetWindowAttributes(x.display, x.window, &attributes);
        return {left, top, attributes.width, attributes.height};
    }

    // What the X server shows in the window, as 0xRRGGBB.
    std::vector<std::uint32_t> ReadBack(WindowId id, int width, int height) {
        XWindow x = X(id);
        XSync(x.display, False);
        XImage* image = XGetImage(x.display, x.window, 0, 0, width, height, AllPlanes, ZPixmap);
        std::vector<std::uint32_t> pixels;
        if (image == nullptr) {
            ADD_FAILURE() << "XGetImage failed";
            return pixels;
        }
        for (int y = 0; y < height; ++y)
            for (int xx = 0; xx < width; ++xx)
                pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, xx, y)) & 0xFFFFFF);
        XDestroyImage(image);
        return pixels;
    }

    // Everything already queued, so that a test sees its own events first.
    void Drain() {
        while (backend_->WaitEvent(backend_->Now())) {
        }
    }

    // The next event of a kind; others the window system sends on its own
    // (exposures, focus, pointer) are passed over. The generous deadline
    // only keeps a broken backend from hanging the test.
    std::optional<InputEvent> NextOf(InputKind kind) {
        const vcl::Millis deadline = backend_->Now() + 10000;
        while (std::optional<InputEvent> event = backend_->WaitEvent(deadline))
            if (event->kind == kind) return event;
        return std::nullopt;
    }

    const char* scale_ = "1";
    std::unique_ptr<vcl::SdlBackend> backend_;
};

TEST_F(SdlBackendTest, WindowAppearsWhereAskedWithItsCaptionAndIcon) {
    vcl::RawImage icon{16, 16, std::vector<std::uint32_t>(256, 0xFF3366CC)};
    WindowDesc desc;
    desc.caption = "Кирпал — 1";
    desc.left = 120;
    desc.top = 90;
    desc.clientWidth = 210;
    desc.clientHeight = 140;
    desc.icon = &icon;
    WindowId id = Create(desc);
    XWindow x = X(id);
    XWindowAttributes attributes;
    XGetWindowAttributes(x.display, x.window, &attributes);
    EXPECT_EQ(attributes.map_state, IsUnmapped) << "a new window starts hidden";

    backend_->SetWindowVisible(id, true);
    XGetWindowAttributes(x.display, x.window, &attributes);
    EXPECT_EQ(attributes.map_state, IsViewable);
    SDL_Rect client = ClientOnScreen(id);
    EXPECT_EQ(client.x, 120);
    EXPECT_EQ(client.y, 90);
    EXPECT_EQ(client.w, 210);
    EXPECT_EQ(client.h, 140);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(x.display, &focus, &revert);
    EXPECT_EQ(focus, x.window) << "a shown window takes the keyboard";

    auto property = [&](const char* name, Atom type) {
        Atom actualType;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        std::vector<unsigned char> bytes;
        if (XGetWindowProperty(x.display, x.window, XInternAtom(x.display, name, False), 0, 64,
                               False, type, &actualType, &format, &count, &after,
                               &data) == Success &&
            data != nullptr) {
            bytes.assign(data, data + count * (format == 32 ? sizeof(long) : format / 8));
            XFree(data);
        }
        return bytes;
    };
    // Read as a window manager does, whatever the program's locale.
    const Atom utf8 = XInternAtom(x.display, "UTF8_STRING", False);
    std::vector<unsigned char> name = property("_NET_WM_NAME", utf8);
    EXPECT_EQ(std::string(name.begin(), name.end()), "Кирпал — 1");
    name = property("WM_NAME", utf8);
    EXPECT_EQ(std::string(name.begin(), name.end()), "Кирпал — 1");
    std::vector<unsigned char> iconData = property("_NET_WM_ICON", XA_CARDINAL);
    ASSERT_GE(iconData.size(), 3 * sizeof(long));
    const long* longs = reinterpret_cast<const long*>(iconData.data());
    EXPECT_EQ(longs[0], 16);
    EXPECT_EQ(longs[1], 16);
    EXPECT_EQ(static_cast<unsigned long>(longs[2]) & 0xFFFFFFFFu, 0xFF3366CCu);

    backend_->SetCaption(id, "Пауза");
    name = property("_NET_WM_NAME", utf8);
    EXPECT_EQ(std::string(name.begin(), name.end()), "Пауза");

    backend_->SetWindowVisible(id, false);
    XGetWindowAttributes(x.display, x.window, &attributes);
    EXPECT_EQ(attributes.map_state, IsUnmapped);
}

// Without a window manager the work area is the whole screen and the frame
// is the client area.
TEST_F(SdlBackendTest, AWindowOpensWhollyOnScreenMovingNoMoreThanItMust) {
    Display* display = TestDisplay();
    const int w = DisplayWidth(display, DefaultScreen(display));
    const int h = DisplayHeight(display, DefaultScreen(display));
    const struct {
        const char* what;
        SDL_Rect asked;
        SDL_Point shown;
    } cases[] = {
        {"fits where designed", {289, 124, 390, 470}, {289, 124}},
        {"fits touching the corner", {w - 390, h - 470, 390, 470}, {w - 390, h - 470}},
        {"past the bottom edge", {289, 400, 390, 470}, {289, h - 470}},
        {"past the right edge", {w - 100, 124, 390, 470}, {w - 390, 124}},
        {"past both, and before the left", {-40, h - 10, 390, 470}, {0, h - 470}},
        {"taller than the screen: its top stays in sight", {289, 124, 390, h + 50}, {289, 0}},
        {"larger than the screen", {289, 124, w + 10, h + 10}, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WindowId id = CreateAt(c.asked.x, c.asked.y, c.asked.w, c.asked.h);
        backend_->SetWindowVisible(id, true);
        const SDL_Rect client = ClientOnScreen(id);
        EXPECT_EQ(client.x, c.shown.x);
        EXPECT_EQ(client.y, c.shown.y);
        backend_->DeleteWindow(id);
    }
}

TEST_F(SdlBackendTest, BadWindowsAreRefusedAndUnknownIdsIgnored) {
    for (auto [w, h] : {std::pair{0, 10}, {10, -1}, {100000, 10}}) {
        WindowDesc desc;
        desc.clientWidth = w;
        desc.clientHeight = h;
        EXPECT_THROW(backend_->NewWindow(desc), vcl::Exception);
    }
    vcl::RawImage shortIcon{16, 16, std::vector<std::uint32_t>(255)};
    WindowDesc desc;
    desc.clientWidth = desc.clientHeight = 50;
    desc.icon = &shortIcon;
    EXPECT_THROW(backend_->NewWindow(desc), vcl::EInvalidGraphic);

    WindowId first = CreateAt(0, 0, 50, 50), second = CreateAt(0, 0, 50, 50);
    EXPECT_NE(first, second);
    backend_->DeleteWindow(first);
    EXPECT_EQ(backend_->NativeWindow(first), nullptr);
    std::uint32_t pixel = 0;
    for (WindowId gone : {first, WindowId{0}, WindowId{999}}) {
        backend_->SetWindowVisible(gone, true);
        backend_->SetCaption(gone, "x");
        backend_->Present(gone, &pixel, 1, 1, 1, {{0, 0, 1, 1}});
        backend_->DeleteWindow(gone);
    }
    EXPECT_NE(CreateAt(0, 0, 50, 50), first) << "ids are not reused";
    EXPECT_NE(backend_->NativeWindow(second), nullptr);
}

TEST_F(SdlBackendTest, FrameOffersOnlyTheAllowedCommands) {
    enum : long { kResize = 1 << 1, kMinimize = 1 << 3, kMaximize = 1 << 4 };
    struct Case {
        bool resizable, minimizable, maximizable;
    } cases[] = {
        {true, true, true}, {true, true, false}, {false, true, false}, {false, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.resizable << c.minimizable << c.maximizable);
        WindowDesc desc;
        desc.clientWidth = desc.clientHeight = 60;
        desc.resizable = c.resizable;
        desc.minimizable = c.minimizable;
        desc.maximizable = c.maximizable;
        XWindow x = X(Create(desc));
        Atom motif = XInternAtom(x.display, "_MOTIF_WM_HINTS", False);
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        ASSERT_EQ(XGetWindowProperty(x.display, x.window, motif, 0, 5, False, motif, &type, &format,
                                     &count, &after, &data),
                  Success);
        std::vector<long> hints;
        if (data != nullptr) {
            hints.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
            XFree(data);
        }
        const bool restricted = (hints.size() == 5 && (hints[0] & 1) != 0);
        if (c.resizable && c.minimizable && c.maximizable) {
            EXPECT_FALSE(restricted) << "a window with every command keeps the default frame";
            continue;
        }
        ASSERT_TRUE(restricted);
        EXPECT_EQ((hints[1] & kResize) != 0, c.resizable);
        EXPECT_EQ((hints[1] & kMinimize) != 0, c.minimizable);
        EXPECT_EQ((hints[1] & kMaximize) != 0, c.maximizable);
    }
}

TEST_F(SdlBackendTest, MessageBoxIsModalCentredAndFixed) {
    auto box = [&](WindowId owner) {
        WindowDesc desc;
        desc.caption = "Кирпал";
        desc.clientWidth = 200;
        desc.clientHeight = 100;
        desc.resizable = true;  // a box is fixed anyway
        desc.isMessageBox = true;
        desc.modalFor = owner;
        desc.centerOnOwner = true;
        WindowId id = Create(desc);
        backend_->SetWindowVisible(id, true);
        return id;
    };
    WindowId owner = CreateAt(100, 100, 400, 300);
    backend_->SetWindowVisible(owner, true);
    WindowId id = box(owner);
    SDL_Rect r = ClientOnScreen(id);
    EXPECT_EQ(r.x, 100 + (400 - 200) / 2);
    EXPECT_EQ(r.y, 100 + (300 - 100) / 2);
    XWindow x = X(id);
    Window transientFor = 0;
    ASSERT_TRUE(XGetTransientForHint(x.display, x.window, &transientFor));
    EXPECT_EQ(transientFor, X(owner).window);
    // A dialog, out of the task bar; the owner is neither.
    const std::vector<std::string> type{"_NET_WM_WINDOW_TYPE_DIALOG"};
    EXPECT_EQ(AtomNames(x, "_NET_WM_WINDOW_TYPE"), type);
    const std::vector<std::string> state = AtomNames(x, "_NET_WM_STATE");
    EXPECT_NE(std::find(state.begin(), state.end(), "_NET_WM_STATE_SKIP_TASKBAR"), state.end());
    EXPECT_NE(AtomNames(X(owner), "_NET_WM_WINDOW_TYPE"), type);
    EXPECT_EQ(AtomNames(X(owner), "_NET_WM_STATE"), std::vector<std::string>{});
    XSizeHints hints;
    long supplied;
    ASSERT_TRUE(XGetWMNormalHints(x.display, x.window, &hints, &supplied));
    EXPECT_EQ(hints.flags & (PMinSize | PMaxSize), PMinSize | PMaxSize);
    EXPECT_EQ(hints.max_width, hints.min_width);
    EXPECT_EQ(hints.max_height, hints.min_height);

    // An owner hanging off the screen's corner still gets its box on screen.
    const int screenW = DisplayWidth(x.display, DefaultScreen(x.display));
    const int screenH = DisplayHeight(x.display, DefaultScreen(x.display));
    WindowId edge = CreateAt(screenW - 150, screenH - 100, 400, 300);
    backend_->SetWindowVisible(edge, true);
    r = ClientOnScreen(box(edge));
    EXPECT_EQ(r.x, screenW - 200);
    EXPECT_EQ(r.y, screenH - 100);
}

std::uint32_t Pattern(int x, int y) {
    return 0xFF000000u | static_cast<std::uint32_t>(x * 4) << 16 |
           static_cast<std::uint32_t>(y * 4) << 8 | 0x5A;
}

TEST_F(SdlBackendTest, PresentCopiesOnlyTheGivenRectangles) {
    const int w = 64, h = 48;
    WindowId id = CreateAt(10, 10, w, h);
    backend_->SetWindowVisible(id, true);
    const std::vector<std::uint32_t> grey(w * h, 0xFF404040);
    backend_->Present(id, grey.data(), w, h, w, {{0, 0, w, h}});

    // A framebuffer with padding at each row's end, sized exactly, so that a
    // read past a row or past the end is seen.
    const int pitch = w + 7;
    std::vector<std::uint32_t> frame(pitch * h, 0xFFFF00FF);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) frame[y * pitch + x] = Pattern(x, y);
    const std::vector<vcl::WinRect> rects = {
        {10, 5, 30, 25},      // inside
        {-20, 40, 8, 400},    // hanging off the left and the bottom
        {56, -9, 1000, 3},    // off the top and the right
        {40, 40, 40, 48},     // empty
        {100, 100, 120, 120}  // outside
    };
    backend_->Present(id, frame.data(), w, h, pitch, rects);

    std::vector<std::uint32_t> shown = ReadBack(id, w, h);
    ASSERT_EQ(shown.size(), static_cast<std::size_t>(w * h));
    auto inside = [](int x, int y) {
        return (x >= 10 && x < 30 && y >= 5 && y < 25) || (x < 8 && y >= 40) || (x >= 56 && y < 3);
    };
    int wrong = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint32_t want = (inside(x, y) ? Pattern(x, y) : 0xFF404040) & 0xFFFFFF;
            if (shown[y * w + x] != want && wrong++ < 5)
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << shown[y * w + x]
                              << ", not " << want;
        }
    EXPECT_EQ(wrong, 0);

    EXPECT_THROW(backend_->Present(id, nullptr, w, h, w, rects), vcl::Exception);
    EXPECT_THROW(backend_->Present(id, frame.data(), w, h, w - 1, rects), vcl::Exception);
    EXPECT_THROW(backend_->Present(id, frame.data(), 0, h, w, rects), vcl::Exception);
}

TEST_F(SdlBackendTest, AtFactorOneTheWindowLendsItsSurfaceToDrawIn) {
    const int w = 64, h = 48;
    WindowId id = CreateAt(10, 10, w, h, true);
    backend_->SetWindowVisible(id, true);
    Drain();
    EXPECT_EQ(backend_->DrawingPixels(id, w + 1, h).pixels, nullptr) << "not the surface's size";
    EXPECT_EQ(backend_->DrawingPixels(id + 50, w, h).pixels, nullptr) << "no such window";
    WindowPixels lent = backend_->DrawingPixels(id, w, h);
    ASSERT_NE(lent.pixels, nullptr);
    EXPECT_GE(lent.pitch, w);
    EXPECT_TRUE(lent.fresh);
    const WindowPixels again = backend_->DrawingPixels(id, w, h);
    EXPECT_EQ(again.pixels, lent.pixels);
    EXPECT_FALSE(again.fresh) << "the same surface, drawn in already";

    // Drawn in place, the rectangles presented are what the window shows.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) lent.pixels[y * lent.pitch + x] = Pattern(x, y);
    backend_->Present(id, lent.pixels, w, h, lent.pitch, {{0, 0, w, h}});
    std::vector<std::uint32_t> shown = ReadBack(id, w, h);
    ASSERT_EQ(shown.size(), static_cast<std::size_t>(w * h));
    int wrong = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (shown[y * w + x] != (Pattern(x, y) & 0xFFFFFF) && wrong++ < 5)
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex
                              << shown[y * w + x];
    EXPECT_EQ(wrong, 0);

    // A resize gives the window a new surface, which holds nothing yet.
    XWindow x = X(id);
    XResizeWindow(x.display, x.window, 100, 70);
    XSync(x.display, False);
    ASSERT_TRUE(NextOf(InputKind::Resize));
    lent = backend_->DrawingPixels(id, 100, 70);
    ASSERT_NE(lent.pixels, nullptr);
    EXPECT_TRUE(lent.fresh);
    EXPECT_GE(lent.pitch, 100);
}

TEST_F(SdlBackendTest, ResizeReportsTheNewClientSizeAndDrawsIntoIt) {
    WindowId id = CreateAt(0, 0, 80, 60, true);
    backend_->SetWindowVisible(id, true);
    Drain();
    // As the window manager or the user would.
    XWindow x = X(id);
    XResizeWindow(x.display, x.window, 150, 110);
    XSync(x.display, False);
    std::optional<InputEvent> resize = NextOf(InputKind::Resize);
    ASSERT_TRUE(resize);
    EXPECT_EQ(resize->window, id);
    EXPECT_EQ(resize->x, 150);
    EXPECT_EQ(resize->y, 110);

    // The whole new area is drawn, also where the old surface ended; a
    // smaller framebuffer than the window is fine too.
    std::vector<std::uint32_t> frame(150 * 110);
    for (int y = 0; y < 110; ++y)
        for (int xx = 0; xx < 150; ++xx) frame[y * 150 + xx] = Pattern(xx % 64, y % 64);
    backend_->Present(id, frame.data(), 150, 110, 150, {{0, 0, 150, 110}});
    std::vector<std::uint32_t> shown = ReadBack(id, 150, 110);
    ASSERT_EQ(shown.size(), frame.size());
    for (auto [px, py] : {std::pair{149, 109}, {100, 5}, {5, 100}, {79, 59}})
        EXPECT_EQ(shown[py * 150 + px], frame[py * 150 + px] & 0xFFFFFF) << px << "," << py;
    backend_->Present(id, frame.data(), 20, 20, 150, {{0, 0, 150, 110}});

    // Shrunk under a framebuffer that is still the old size: only what the
    // window holds is copied.
    XResizeWindow(x.display, x.window, 60, 40);
    XSync(x.display, False);
    resize = NextOf(InputKind::Resize);
    ASSERT_TRUE(resize);
    EXPECT_EQ(resize->x, 60);
    EXPECT_EQ(resize->y, 40);
    backend_->Present(id, frame.data(), 150, 110, 150, {{0, 0, 150, 110}});
    shown = ReadBack(id, 60, 40);
    ASSERT_EQ(shown.size(), 60u * 40u);
    EXPECT_EQ(shown[39 * 60 + 59], frame[39 * 150 + 59] & 0xFFFFFF);
}

TEST_F(SdlBackendTest, WaitEventReturnsNothingOnceTheDeadlinePasses) {
    CreateAt(0, 0, 40, 40);
    Drain();
    const vcl::Millis deadline = backend_->Now() + 30;
    while (backend_->WaitEvent(deadline)) {
    }
    EXPECT_GE(backend_->Now(), deadline);
    // A deadline already passed only polls.
    EXPECT_FALSE(backend_->WaitEvent(0));
}

TEST_F(SdlBackendTest, WindowSystemInputReachesTheWindow) {
    WindowId id = CreateAt(30, 30, 100, 80);
    backend_->SetWindowVisible(id, true);
    Drain();
    XWindow x = X(id);

    XEvent key{};
    key.xkey.type = KeyPress;
    key.xkey.display = x.display;
    key.xkey.window = x.window;
    key.xkey.root = DefaultRootWindow(x.display);
    key.xkey.same_screen = True;
    key.xkey.keycode = XKeysymToKeycode(x.display, XK_Left);
    XSendEvent(x.display, x.window, True, KeyPressMask, &key);
    XSync(x.display, False);
    std::optional<InputEvent> down = NextOf(InputKind::KeyDown);
    ASSERT_TRUE(down);
    EXPECT_EQ(down->window, id);
    EXPECT_EQ(down->key, 37);

    // What a window manager sends for the frame's close button.
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = x.window;
    close.xclient.message_type = XInternAtom(x.display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(x.display, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    XSendEvent(x.display, x.window, False, NoEventMask, &close);
    XSync(x.display, False);
    std::optional<InputEvent> closed = NextOf(InputKind::Close);
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->window, id);
}

// Input translation, fed through SDL's queue so that every case is exact.
class SdlInputTest : public SdlBackendTest {
protected:
    void SetUp() override {
        SdlBackendTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        window_ = CreateAt(0, 0, 100, 100);
        other_ = CreateAt(0, 0, 100, 100);
        Drain();
    }
    void TearDown() override {
        if (backend_) SDL_SetModState(KMOD_NONE);
        SdlBackendTest::TearDown();
    }

    void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }

    SDL_Event Key(Uint32 type, SDL_Scancode scancode, SDL_Keycode sym, Uint16 mod = KMOD_NONE,
                  bool repeat = false, WindowId window = 0) {
        SDL_Event e{};
        e.key.type = type;
        e.key.windowID = SdlId(window ? window : window_);
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = repeat;
        e.key.keysym.scancode = scancode;
        e.key.keysym.sym = sym;
        e.key.keysym.mod = mod;
        return e;
    }

    SDL_Event Button(Uint32 type, Uint8 button, int x, int y) {
        SDL_Event e{};
        e.button.type = type;
        e.button.windowID = SdlId(window_);
        e.button.button = button;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = x;
        e.button.y = y;
        return e;
    }

    SDL_Event WindowEvent(Uint8 what, WindowId window, int data1 = 0, int data2 = 0) {
        SDL_Event e{};
        e.window.type = SDL_WINDOWEVENT;
        e.window.windowID = window == 0 ? 9999 : SdlId(window);
        e.window.event = what;
        e.window.data1 = data1;
        e.window.data2 = data2;
        return e;
    }

    // Pushed events come out before anything the window system adds later.
    InputEvent Next() {
        std::optional<InputEvent> event = backend_->WaitEvent(backend_->Now());
        if (!event) {
            ADD_FAILURE() << "no event";
            return {};
        }
        return *event;
    }

    // The events before a marker key are dropped; the marker comes next.
    void ExpectDropped(const std::vector<SDL_Event>& events) {
        for (const SDL_Event& e : events) Push(e);
        Push(Key(SDL_KEYDOWN, SDL_SCANCODE_F12, SDLK_F12));
        InputEvent next = Next();
        EXPECT_EQ(next.kind, InputKind::KeyDown);
        EXPECT_EQ(next.key, 123) << "an event that should have been dropped came through";
    }

    WindowId window_ = 0, other_ = 0;
};

// The codes are written as the system numbers them, not as VK_* names, so
// that a wrong number in vcl/Keys.h shows here too.
TEST_F(SdlInputTest, KeysBecomeWindowsVirtualKeys) {
    struct Case {
        SDL_Scancode scancode;
        SDL_Keycode sym;
        Uint16 mod;
        std::uint16_t vk;
        unsigned shift;
    } cases[] = {
        {SDL_SCANCODE_LEFT, SDLK_LEFT, 0, 37, 0},
        {SDL_SCANCODE_UP, SDLK_UP, 0, 38, 0},
        {SDL_SCANCODE_RIGHT, SDLK_RIGHT, 0, 39, 0},
        {SDL_SCANCODE_DOWN, SDLK_DOWN, 0, 40, 0},
        {SDL_SCANCODE_RETURN, SDLK_RETURN, 0, 13, 0},
        {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, 0, 13, 0},
        {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 0, 27, 0},
        {SDL_SCANCODE_SPACE, SDLK_SPACE, 0, 32, 0},
        {SDL_SCANCODE_TAB, SDLK_TAB, KMOD_LSHIFT, 9, vcl::kShift},
        {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, 0, 8, 0},
        {SDL_SCANCODE_A, SDLK_a, 0, 'A', 0},
        {SDL_SCANCODE_Z, SDLK_z, KMOD_RCTRL, 'Z', vcl::kCtrl},
        {SDL_SCANCODE_P, SDLK_p, KMOD_LALT | KMOD_LSHIFT, 'P', vcl::kAlt | vcl::kShift},
        {SDL_SCANCODE_0, SDLK_0, 0, '0', 0},
        {SDL_SCANCODE_1, SDLK_1, 0, '1', 0},
        {SDL_SCANCODE_9, SDLK_9, 0, '9', 0},
        {SDL_SCANCODE_F1, SDLK_F1, 0, 112, 0},
        {SDL_SCANCODE_F2, SDLK_F2, 0, 113, 0},
        {SDL_SCANCODE_F4, SDLK_F4, KMOD_LCTRL, 115, vcl::kCtrl},
        {SDL_SCANCODE_F12, SDLK_F12, 0, 123, 0},
        {SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT, 16, vcl::kShift},
        {SDL_SCANCODE_RCTRL, SDLK_RCTRL, KMOD_RCTRL, 17, vcl::kCtrl},
        {SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LALT, 18, vcl::kAlt},
        {SDL_SCANCODE_HOME, SDLK_HOME, 0, 36, 0},
        {SDL_SCANCODE_END, SDLK_END, 0, 35, 0},
        {SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, 0, 33, 0},
        {SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, 0, 34, 0},
        {SDL_SCANCODE_INSERT, SDLK_INSERT, 0, 45, 0},
        {SDL_SCANCODE_DELETE, SDLK_DELETE, 0, 46, 0},
        // Letters follow a Latin layout, and the key's place under another.
        {SDL_SCANCODE_Q, SDLK_a, 0, 'A', 0},       // AZERTY
        {SDL_SCANCODE_A, 0x444, 0, 'A', 0},        // Russian: ф
        {SDL_SCANCODE_2, 0xE9, 0, '2', 0},         // AZERTY: é
        {SDL_SCANCODE_KP_4, SDLK_KP_4, 0, 37, 0},  // keypad, Num Lock off
        {SDL_SCANCODE_KP_8, SDLK_KP_8, 0, 38, 0},
        {SDL_SCANCODE_KP_4, SDLK_KP_4, KMOD_NUM, 100, 0},  // Num Lock on
        {SDL_SCANCODE_KP_0, SDLK_KP_0, KMOD_NUM, 96, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << SDL_GetScancodeName(c.scancode) << " sym " << c.sym << " mod " << c.mod);
        Push(Key(SDL_KEYDOWN, c.scancode, c.sym, c.mod));
        Push(Key(SDL_KEYUP, c.scancode, c.sym, c.mod));
        InputEvent down = Next(), up = Next();
        EXPECT_EQ(down.kind, InputKind::KeyDown);
        EXPECT_EQ(up.kind, InputKind::KeyUp);
        for (const InputEvent& e : {down, up}) {
            EXPECT_EQ(e.window, window_);
            EXPECT_EQ(e.key, c.vk);
            EXPECT_EQ(e.shift, c.shift);
            EXPECT_FALSE(e.repeat);
        }
    }

    Push(Key(SDL_KEYDOWN, SDL_SCANCODE_DOWN, SDLK_DOWN, 0, true, other_));
    InputEvent repeated = Next();
    EXPECT_TRUE(repeated.repeat);
    EXPECT_EQ(repeated.window, other_);

    // Keys the library has no code for, and keys of a window that is gone.
    ExpectDropped({Key(SDL_KEYDOWN, SDL_SCANCODE_F13, SDLK_F13),
                   Key(SDL_KEYDOWN, SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK),
                   Key(SDL_KEYDOWN, SDL_SCANCODE_MINUS, SDLK_MINUS),
                   Key(SDL_KEYUP, SDL_SCANCODE_UNKNOWN, SDLK_UNKNOWN)});
    SDL_Event toGone = Key(SDL_KEYDOWN, SDL_SCANCODE_LEFT, SDLK_LEFT, 0, false, other_);
    backend_->DeleteWindow(other_);
    ExpectDropped({toGone});
}

TEST_F(SdlInputTest, AltF4ClosesTheFocusedWindowOnce) {
    Push(Key(SDL_KEYDOWN, SDL_SCANCODE_F4, SDLK_F4, KMOD_LALT, false, other_));
    InputEvent close = Next();
    EXPECT_EQ(close.kind, InputKind::Close);
    EXPECT_EQ(close.window, other_);
    // Holding the keys or letting them go does not close anything more.
    ExpectDropped({Key(SDL_KEYDOWN, SDL_SCANCODE_F4, SDLK_F4, KMOD_RALT, true, other_),
                   Key(SDL_KEYUP, SDL_SCANCODE_F4, SDLK_F4, KMOD_LALT, false, other_)});
}

TEST_F(SdlInputTest, MouseReportsPositionButtonAndHeldButtons) {
    SDL_SetModState(KMOD_LCTRL);
    Push(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 20));
    Push(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 11, 21));
    SDL_Event move{};
    move.motion.type = SDL_MOUSEMOTION;
    move.motion.windowID = SdlId(window_);
    move.motion.x = 30;
    move.motion.y = 40;
    move.motion.state = SDL_BUTTON_LMASK | SDL_BUTTON_RMASK;
    Push(move);
    Push(Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 31, 41));
    Push(Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 32, 42));
    Push(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 5, 6));

    struct Want {
        InputKind kind;
        int x, y;
        vcl::MouseButton button;
        unsigned shift;
    } wants[] = {
        {InputKind::MouseDown, 10, 20, vcl::MouseButton::Left, vcl::kCtrl | vcl::kLeftButton},
        {InputKind::MouseDown, 11, 21, vcl::MouseButton::Right,
         vcl::kCtrl | vcl::kLeftButton | vcl::kRightButton},
        {InputKind::MouseMove, 30, 40, vcl::MouseButton::Left,
         vcl::kCtrl | vcl::kLeftButton | vcl::kRightButton},
        {InputKind::MouseUp, 31, 41, vcl::MouseButton::Left, vcl::kCtrl | vcl::kRightButton},
        {InputKind::MouseUp, 32, 42, vcl::MouseButton::Right, vcl::kCtrl},
        {InputKind::MouseDown, 5, 6, vcl::MouseButton::Middle, vcl::kCtrl | vcl::kMiddleButton},
    };
    for (const Want& want : wants) {
        SCOPED_TRACE(want.x);
        InputEvent e = Next();
        EXPECT_EQ(e.kind, want.kind);
        EXPECT_EQ(e.window, window_);
        EXPECT_EQ(e.x, want.x);
        EXPECT_EQ(e.y, want.y);
        if (want.kind != InputKind::MouseMove) {
            EXPECT_EQ(e.button, want.button);
        }
        EXPECT_EQ(e.shift, want.shift);
    }
    // Side buttons mean nothing to the library.
    ExpectDropped({Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1, 1, 1)});
}

TEST_F(SdlInputTest, WindowEventsBecomeTheLibrarysEvents) {
    Push(WindowEvent(SDL_WINDOWEVENT_CLOSE, other_));
    Push(WindowEvent(SDL_WINDOWEVENT_LEAVE, window_));
    Push(WindowEvent(SDL_WINDOWEVENT_EXPOSED, window_));
    Push(WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, window_, 321, 123));
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    Push(quit);
    struct Want {
        InputKind kind;
        WindowId window;
        int x, y;
    } wants[] = {{InputKind::Close, other_, 0, 0},
                 {InputKind::MouseLeave, window_, 0, 0},
                 {InputKind::Expose, window_, 0, 0},
                 {InputKind::Resize, window_, 321, 123},
                 {InputKind::Quit, vcl::kNoWindow, 0, 0}};
    for (const Want& want : wants) {
        InputEvent e = Next();
        EXPECT_EQ(e.kind, want.kind);
        EXPECT_EQ(e.window, want.window);
        EXPECT_EQ(e.x, want.x);
        EXPECT_EQ(e.y, want.y);
    }
    ExpectDropped({WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED, window_),
                   WindowEvent(SDL_WINDOWEVENT_RESIZED, window_, 321, 123),
                   WindowEvent(SDL_WINDOWEVENT_CLOSE, 0)});
}

TEST_F(SdlBackendTest, WindowOffersItsIconAtTheLargerSizesToo) {
    // A 2 x 2 and a 3 x 1 picture, as little-endian words.
    const std::vector<std::uint32_t> words = {2, 2, 0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004,
                                              3, 1, 0x80FF0000, 0x8000FF00, 0x800000FF};
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t w : words)
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
    backend_->SetIconSizes(bytes.data(), bytes.size());

    vcl::RawImage icon{4, 4, std::vector<std::uint32_t>(16, 0xFF3366CC)};
    WindowDesc desc;
    desc.clientWidth = 40;
    desc.clientHeight = 30;
    desc.icon = &icon;
    XWindow x = X(Create(desc));
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    ASSERT_EQ(
        XGetWindowProperty(x.display, x.window, XInternAtom(x.display, "_NET_WM_ICON", False), 0,
                           1024, False, XA_CARDINAL, &type, &format, &count, &after, &data),
        Success);
    ASSERT_NE(data, nullptr);
    std::vector<std::uint32_t> listed(count);
    for (unsigned long i = 0; i < count; ++i)
        listed[i] = static_cast<std::uint32_t>(reinterpret_cast<unsigned long*>(data)[i]);
    XFree(data);
    std::vector<std::uint32_t> want = {4, 4};
    want.insert(want.end(), icon.pixels.begin(), icon.pixels.end());
    want.insert(want.end(), words.begin(), words.end());
    EXPECT_EQ(listed, want) << "the window's own icon first, then the sizes";

    // Lists that do not add up are refused.
    for (std::size_t cut : {std::size_t{3}, std::size_t{4}, bytes.size() - 4}) {
        SCOPED_TRACE(cut);
        EXPECT_THROW(backend_->SetIconSizes(bytes.data(), cut), vcl::EInvalidGraphic);
    }
    const std::uint8_t huge[8] = {0, 0, 1, 0, 1, 0, 0, 0};  // 65536 x 1
    EXPECT_THROW(backend_->SetIconSizes(huge, sizeof huge), vcl::EInvalidGraphic);
}

TEST_F(SdlBackendTest, GamepadPressesAndRepeatsReachTheFocusedWindow) {
    WindowId id = CreateAt(10, 10, 60, 40);
    backend_->SetWindowVisible(id, true);
    Drain();
    const int index = AttachVirtualPad();
    ASSERT_GE(index, 0) << SDL_GetError();
    SDL_Joystick* pad = SDL_JoystickOpen(index);
    ASSERT_NE(pad, nullptr);
    Drain();  // the backend opens the pad it is told of

    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 1);
    std::optional<InputEvent> down = NextOf(InputKind::KeyDown);
    ASSERT_TRUE(down);
    EXPECT_EQ(down->window, id);
    EXPECT_EQ(down->key, 39);  // VK_RIGHT
    EXPECT_FALSE(down->repeat);
    // Held, it comes again: a wait for input alone wakes for the repeat,
    // long before a key pushed two seconds later would end it.
    const std::uint32_t sdlId = SdlId(id);
    std::thread late([sdlId] {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        SDL_Event key{};
        key.key.type = SDL_KEYDOWN;
        key.key.windowID = sdlId;
        key.key.state = SDL_PRESSED;
        key.key.keysym.scancode = SDL_SCANCODE_F12;
        key.key.keysym.sym = SDLK_F12;
        SDL_PushEvent(&key);
    });
    std::optional<InputEvent> again = backend_->WaitEvent(std::nullopt);
    late.join();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->kind, InputKind::KeyDown);
    EXPECT_EQ(again->key, 39);
    EXPECT_TRUE(again->repeat);
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0);
    std::optional<InputEvent> up = NextOf(InputKind::KeyUp);
    ASSERT_TRUE(up);
    EXPECT_EQ(up->key, 39);
    SDL_JoystickClose(pad);
    SDL_JoystickDetachVirtual(index);
}

TEST_F(SdlBackendTest, GamepadInputIsIgnoredWhileNoWindowOfOursHasTheFocus) {
    // SDL drops pad events itself while no window of the program has the
    // keyboard, unless told otherwise (SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS in
    // the environment does): told so here, the backend's own rule is checked.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    WindowId id = CreateAt(10, 10, 60, 40);
    backend_->SetWindowVisible(id, true);
    Drain();
    const int index = AttachVirtualPad();
    ASSERT_GE(index, 0) << SDL_GetError();
    SDL_Joystick* pad = SDL_JoystickOpen(index);
    ASSERT_NE(pad, nullptr);
    Drain();
    XWindow x = X(id);
    // Until SDL has followed the focus to where it was set; the deadline
    // only keeps a broken window system from hanging the test.
    auto focusTo = [&](Window to, SDL_Window* expected) {
        XSetInputFocus(x.display, to, RevertToNone, CurrentTime);
        XSync(x.display, False);
        const vcl::Millis deadline = backend_->Now() + 5000;
        while (SDL_GetKeyboardFocus() != expected && backend_->Now() < deadline)
            backend_->WaitEvent(backend_->Now() + 20);
        return SDL_GetKeyboardFocus() == expected;
    };
    // The keys an action of the pad's gives, up to a marker key pushed after
    // SDL has taken the pad's event in.
    const std::uint32_t sdlId = SdlId(id);
    auto keysOf = [&](int down) {
        SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, down);
        SDL_PumpEvents();
        SDL_Event marker{};
        marker.key.type = SDL_KEYDOWN;
        marker.key.windowID = sdlId;
        marker.key.state = SDL_PRESSED;
        marker.key.keysym.scancode = SDL_SCANCODE_F12;
        marker.key.keysym.sym = SDLK_F12;
        SDL_PushEvent(&marker);
        std::vector<vcl::VirtualKey> keys;
        const vcl::Millis deadline = backend_->Now() + 10000;
        while (std::optional<InputEvent> e = backend_->WaitEvent(deadline)) {
            if (e->kind != InputKind::KeyDown && e->kind != InputKind::KeyUp) continue;
            if (e->key == vcl::VK_F1 + 11) break;
            keys.push_back(e->key);
        }
        return keys;
    };

    ASSERT_TRUE(focusTo(DefaultRootWindow(x.display), nullptr)) << "another window has the keys";
    EXPECT_EQ(keysOf(1), std::vector<vcl::VirtualKey>{})
        << "a press while the window is not looked at";
    EXPECT_EQ(keysOf(0), std::vector<vcl::VirtualKey>{});
    ASSERT_TRUE(focusTo(x.window, backend_->NativeWindow(id)));
    EXPECT_EQ(keysOf(1), std::vector<vcl::VirtualKey>{39}) << "with the focus back, the pad plays";
    EXPECT_EQ(keysOf(0), std::vector<vcl::VirtualKey>{39});
    SDL_JoystickClose(pad);
    SDL_JoystickDetachVirtual(index);
    SDL_ResetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS);
}

// The same backend with every window presented twice as large (the factor's
// choice is scale_test's).
class SdlScaledTest : public SdlBackendTest {
protected:
    SdlScaledTest() { scale_ = "2"; }
};

TEST_F(SdlScaledTest, WindowsAreEnlargedPixelByPixelAndInputMappedBack) {
    // The first window settles the scale after it exists; later ones are
    // made at their size.
    const int w = 64, h = 48;
    WindowId first = CreateAt(30, 20, w, h, true);
    WindowId second = CreateAt(200, 10, 32, 16);
    EXPECT_EQ(backend_->Scale(), 2);
    backend_->SetWindowVisible(first, true);
    backend_->SetWindowVisible(second, true);
    for (auto [id, want] : {std::pair{first, SDL_Rect{60, 40, 128, 96}},
                            std::pair{second, SDL_Rect{400, 20, 64, 32}}}) {
        SDL_Rect client = ClientOnScreen(id);
        EXPECT_EQ(client.x, want.x);
        EXPECT_EQ(client.y, want.y);
        EXPECT_EQ(client.w, want.w);
        EXPECT_EQ(client.h, want.h);
    }

    // Each designed pixel is a square on screen: nothing to draw in directly.
    EXPECT_EQ(backend_->DrawingPixels(first, w, h).pixels, nullptr);
    EXPECT_EQ(backend_->DrawingPixels(first, 2 * w, 2 * h).pixels, nullptr);

    const std::vector<std::uint32_t> grey(w * h, 0xFF404040);
    backend_->Present(first, grey.data(), w, h, w, {{0, 0, w, h}});
    const int pitch = w + 7;
    std::vector<std::uint32_t> frame(pitch * h, 0xFFFF00FF);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) frame[y * pitch + x] = Pattern(x, y);
    backend_->Present(first, frame.data(), w, h, pitch, {{10, 5, 30, 25}, {56, -9, 1000, 3}});
    const std::vector<std::uint32_t> shown = ReadBack(first, 2 * w, 2 * h);
    ASSERT_EQ(shown.size(), 4u * w * h);
    auto inside = [](int x, int y) {
        return (x >= 10 && x < 30 && y >= 5 && y < 25) || (x >= 56 && y < 3);
    };
    int wrong = 0;
    for (int y = 0; y < 2 * h; ++y)
        for (int x = 0; x < 2 * w; ++x) {
            const std::uint32_t want =
                (inside(x / 2, y / 2) ? Pattern(x / 2, y / 2) : 0xFF404040) & 0xFFFFFF;
            if (shown[y * 2 * w + x] != want && wrong++ < 5)
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex
                              << shown[y * 2 * w + x] << ", not " << want;
        }
    EXPECT_EQ(wrong, 0);

    // The pointer in designed pixels: halved, rounding down.
    Drain();
    SDL_Event press{};
    press.button.type = SDL_MOUSEBUTTONDOWN;
    press.button.windowID = SdlId(first);
    press.button.button = SDL_BUTTON_LEFT;
    press.button.state = SDL_PRESSED;
    press.button.x = 21;
    press.button.y = 127;
    ASSERT_EQ(SDL_PushEvent(&press), 1);
    std::optional<InputEvent> down = NextOf(InputKind::MouseDown);
    ASSERT_TRUE(down);
    EXPECT_EQ(down->x, 10);
    EXPECT_EQ(down->y, 63);

    // A new size in designed pixels that cover it, drawn to its last pixel.
    XWindow x = X(first);
    XResizeWindow(x.display, x.window, 151, 101);
    XSync(x.display, False);
    std::optional<InputEvent> resize = NextOf(InputKind::Resize);
    ASSERT_TRUE(resize);
    EXPECT_EQ(resize->x, 76);
    EXPECT_EQ(resize->y, 51);
    std::vector<std::uint32_t> larger(76 * 51);
    for (int y = 0; y < 51; ++y)
        for (int xx = 0; xx < 76; ++xx) larger[y * 76 + xx] = Pattern(xx % 64, y % 64);
    backend_->Present(first, larger.data(), 76, 51, 76, {{0, 0, 76, 51}});
    const std::vector<std::uint32_t> resized = ReadBack(first, 151, 101);
    ASSERT_EQ(resized.size(), 151u * 101u);
    for (auto [px, py] : {std::pair{150, 100}, {149, 99}, {0, 100}, {150, 0}, {77, 33}})
        EXPECT_EQ(resized[py * 151 + px], larger[(py / 2) * 76 + px / 2] & 0xFFFFFF)
            << px << "," << py;
}

TEST_F(SdlBackendTest, OnlyOneConnectionAtATime) {
    EXPECT_THROW(vcl::SdlBackend second, vcl::EInvalidOperation);
    // The refused second one leaves the first working.
    EXPECT_NE(CreateAt(0, 0, 20, 20), vcl::kNoWindow);
}

TEST(SdlBackendStart, TheEnvironmentIsAsItWasOnceTheDisplayIsOpen) {
    if (TestDisplay() == nullptr) SKIP_WITHOUT("no X server (no Xvfb, DISPLAY not set)");
    for (const char* before : {"/tmp/players-own-compose", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(before ? before : "unset");
        if (before) {
            setenv("XCOMPOSEFILE", before, 1);
        } else {
            unsetenv("XCOMPOSEFILE");
        }
        {
            vcl::SdlBackend backend;
            const char* now = std::getenv("XCOMPOSEFILE");
            EXPECT_EQ(now == nullptr, before == nullptr);
            if (now && before) {
                EXPECT_STREQ(now, before);
            }
        }
    }
}

// Runs in a child process: SDL's state is global and the environment is
// changed.
[[noreturn]] void ConstructAndReport(const std::function<void()>& prepare) {
    prepare();
    try {
        vcl::SdlBackend backend;
        std::fprintf(stderr, "opened a display with driver %s\n", SDL_GetCurrentVideoDriver());
        std::_Exit(2);
    } catch (const vcl::Exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        std::_Exit(0);
    }
}

// Each failed start says what failed: the display that did not answer, by
// name, or the SDL_VIDEODRIVER setting that cannot start.
TEST(SdlBackendDeathTest, AFailedStartNamesWhatFailed) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> env;  // null: unset
        const char* message;                                   // a regular expression
    } cases[] = {
        {"no display named", {}, "neither DISPLAY nor WAYLAND_DISPLAY is set"},
        {"an X display that does not answer",
         {{"DISPLAY", "/nonexistent/kirpal-test:0"}},
         "Cannot open the X display \"/nonexistent/kirpal-test:0\": no X server answered"},
        {"a Wayland display that does not answer",
         {{"WAYLAND_DISPLAY", "kirpal-test-none"}, {"XDG_RUNTIME_DIR", "/tmp"}},
         "Cannot open the Wayland display \"kirpal-test-none\": no compositor answered"},
        {"a Wayland display with nowhere to look",
         {{"WAYLAND_DISPLAY", "kirpal-test-none"}},
         "Wayland display \"kirpal-test-none\": XDG_RUNTIME_DIR is not set"},
        {"neither answers",
         {{"DISPLAY", "/nonexistent/kirpal-test:0"},
          {"WAYLAND_DISPLAY", "kirpal-test-none"},
          {"XDG_RUNTIME_DIR", "/tmp"}},
         "X display \"/nonexistent/kirpal-test:0\" \\(no X server answered\\) nor the "
         "Wayland display \"kirpal-test-none\" \\(no compositor answered\\)"},
        {"SDL_VIDEODRIVER=wayland without a compositor",
         {{"SDL_VIDEODRIVER", "wayland"}, {"XDG_RUNTIME_DIR", "/tmp"}},
         "SDL_VIDEODRIVER=wayland names no video driver that can start here \\(the Wayland "
         "display \"wayland-0\": no compositor answered\\)"},
        {"SDL_VIDEODRIVER=x11 without an X server",
         {{"SDL_VIDEODRIVER", "x11"}, {"DISPLAY", "/nonexistent/kirpal-test:0"}},
         "SDL_VIDEODRIVER=x11 names no video driver that can start here \\(the X display "
         "\"/nonexistent/kirpal-test:0\": no X server answered\\)"},
        {"an unknown SDL_VIDEODRIVER",
         {{"SDL_VIDEODRIVER", "kirpal-none"}, {"DISPLAY", "/nonexistent/kirpal-test:0"}},
         "SDL_VIDEODRIVER=kirpal-none names no video driver that can start here \\(kirpal-none "
         "not available\\)"},
        {"SDL's invisible offscreen driver",
         {{"SDL_VIDEODRIVER", "offscreen"}},
         "SDL_VIDEODRIVER=offscreen names a video driver without windows anyone can see"},
        {"SDL's invisible dummy driver",
         {{"SDL_VIDEODRIVER", "dummy"}},
         "SDL_VIDEODRIVER=dummy names a video driver without windows anyone can see"},
        {"a KIRPAL_VIDEO that names no window system",
         {{"KIRPAL_VIDEO", "svga"}, {"DISPLAY", "/nonexistent/kirpal-test:0"}},
         "KIRPAL_VIDEO=svga names no window system this program knows \\(x11 or wayland\\)"},
        {"KIRPAL_VIDEO=x11 without DISPLAY",
         {{"KIRPAL_VIDEO", "x11"},
          {"WAYLAND_DISPLAY", "kirpal-test-none"},
          {"XDG_RUNTIME_DIR", "/tmp"}},
         "Cannot open the display: KIRPAL_VIDEO=x11 but DISPLAY is not set"},
        // The Wayland display is not even tried.
        {"KIRPAL_VIDEO=x11 beside a Wayland display",
         {{"KIRPAL_VIDEO", "x11"},
          {"DISPLAY", "/nonexistent/kirpal-test:0"},
          {"WAYLAND_DISPLAY", "kirpal-test-none"},
          {"XDG_RUNTIME_DIR", "/tmp"}},
         "Cannot open the X display \"/nonexistent/kirpal-test:0\": no X server answered\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto prepare = [&c] {
            for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER",
                                     "XDG_RUNTIME_DIR", "KIRPAL_VIDEO"})
                unsetenv(name);
            for (const auto& [name, value] : c.env) setenv(name, value, 1);
        };
        EXPECT_EXIT(ConstructAndReport(prepare), testing::ExitedWithCode(0), c.message);
    }
}

// Starts an X server of its own, opens a window on it and ends the server
// under the program's feet.
[[noreturn]] void LoseTheDisplay() {
    std::optional<XServer> server = StartXvfb();
    if (!server) std::_Exit(3);
    setenv("DISPLAY", server->display.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");

    vcl::SdlBackend backend;
    WindowDesc desc;
    desc.clientWidth = desc.clientHeight = 50;
    WindowId id = backend.NewWindow(desc);
    backend.SetWindowVisible(id, true);
    kill(server->pid, SIGKILL);
    waitpid(server->pid, nullptr, 0);
    // The next look at the connection ends the program; the deadline only
    // keeps a broken handler from hanging the test.
    const vcl::Millis deadline = backend.Now() + 10000;
    while (backend.Now() < deadline) backend.WaitEvent(deadline);
    std::_Exit(2);
}

TEST(SdlBackendDeathTest, LosingTheDisplayEndsTheProgram) {
    if (FindOnPath("Xvfb").empty()) SKIP_WITHOUT("no Xvfb");
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(LoseTheDisplay(), testing::ExitedWithCode(1), "Connection to the display was lost");
}

// Runs in a child process on an X server of its own at 16 bits a pixel,
// where every presented pixel is converted on its way to the screen, at a
// window scale. Exits 0 when the window shows the pattern, each pixel a
// scale x scale square, to the precision of the display.
[[noreturn]] void PresentAtSixteenBits(int scale) {
    std::optional<XServer> server = StartXvfb(16);
    if (!server) std::_Exit(3);
    setenv("DISPLAY", server->display.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    setenv("KIRPAL_SCALE", std::to_string(scale).c_str(), 1);
    vcl::SdlBackend backend;
    WindowDesc desc;
    desc.clientWidth = 64;
    desc.clientHeight = 48;
    const int w = desc.clientWidth, h = desc.clientHeight, pitch = w + 7;
    WindowId id = backend.NewWindow(desc);
    backend.SetWindowVisible(id, true);
    // Not in the framebuffer's layout: the library keeps a framebuffer.
    if (backend.DrawingPixels(id, w, h).pixels != nullptr) std::_Exit(7);
    std::vector<std::uint32_t> frame(pitch * h, 0xFFFF00FF);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) frame[y * pitch + x] = Pattern(x, y);
    backend.Present(id, frame.data(), w, h, pitch, {{0, 0, w, h}});

    XWindow x = XOf(backend.NativeWindow(id));
    if (x.display == nullptr) std::_Exit(4);
    XSync(x.display, False);
    XImage* image = XGetImage(x.display, x.window, 0, 0, w * scale, h * scale, AllPlanes, ZPixmap);
    if (image == nullptr) std::_Exit(5);
    if (image->depth != 16) {
        std::fprintf(stderr, "the display is %d bits deep\n", image->depth);
        std::_Exit(6);
    }
    // Each channel as the display keeps it: the top bits of the 8-bit value.
    auto channel = [](unsigned long pixel, unsigned long mask) {
        const int shift = __builtin_ctzl(mask), bits = __builtin_popcountl(mask);
        return std::pair{static_cast<unsigned>((pixel & mask) >> shift), bits};
    };
    int wrong = 0;
    for (int yy = 0; yy < h * scale; ++yy)
        for (int xx = 0; xx < w * scale; ++xx) {
            const unsigned long got = XGetPixel(image, xx, yy);
            const std::uint32_t want = Pattern(xx / scale, yy / scale);
            const unsigned wantRgb[3] = {want >> 16 & 0xFF, want >> 8 & 0xFF, want & 0xFF};
            const unsigned long masks[3] = {image->red_mask, image->green_mask, image->blue_mask};
            for (int c = 0; c < 3; ++c) {
                auto [value, bits] = channel(got, masks[c]);
                if (value != wantRgb[c] >> (8 - bits) && wrong++ < 5)
                    std::fprintf(stderr, "pixel %d,%d is %#lx, not %#x\n", xx, yy, got, want);
            }
        }
    XDestroyImage(image);
    std::_Exit(wrong == 0 ? 0 : 1);
}

TEST(SdlBackendDeathTest, PresentConvertsForASixteenBitDisplay) {
    if (FindOnPath("Xvfb").empty()) SKIP_WITHOUT("no Xvfb");
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int scale : {1, 3}) {
        SCOPED_TRACE(scale);
        EXPECT_EXIT(PresentAtSixteenBits(scale), testing::ExitedWithCode(0), "");
    }
}

}  // namespace
