// The SDL backend's tests on a real window system: an X server of their own
// (Xvfb), looked at through Xlib as another program on the same display
// would, with input fed through both X and SDL's own queue. What the window
// tests, the input tests and the start tests share.
#pragma once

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

namespace sdltest {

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

inline XWindow XOf(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return {};
    return {info.info.x11.display, info.info.x11.window};
}

// The names of the atoms a window property lists.
inline std::vector<std::string> AtomNames(XWindow x, const char* property) {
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

// A picture whose every pixel differs from its neighbours.
inline std::uint32_t Pattern(int x, int y) {
    return 0xFF000000u | static_cast<std::uint32_t>(x * 4) << 16 |
           static_cast<std::uint32_t>(y * 4) << 8 | 0x5A;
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

    // A shown window, and a virtual pad plugged in (at device `*index`) that
    // the backend has opened; null (the failure added) where SDL made none.
    SDL_Joystick* ShownWindowAndPad(WindowId* id, int* index) {
        *id = CreateAt(10, 10, 60, 40);
        backend_->SetWindowVisible(*id, true);
        // Drawn, as a player's window is: the pads start with its first frame.
        const std::vector<std::uint32_t> grey(60 * 40, 0xFF808080u);
        backend_->Present(*id, grey.data(), 60, 40, 60, {{0, 0, 60, 40}});
        Drain();
        *index = AttachVirtualPad();
        if (*index < 0) {
            ADD_FAILURE() << SDL_GetError();
            return nullptr;
        }
        SDL_Joystick* pad = SDL_JoystickOpen(*index);
        EXPECT_NE(pad, nullptr) << SDL_GetError();
        Drain();  // the backend opens the pad it is told of
        return pad;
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

}  // namespace sdltest
