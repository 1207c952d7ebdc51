// The SDL backend's start and end: the environment it leaves, a failed start
// that names what failed, a lost display, a 16-bit display.
#include "vcl/backend/sdl/tests/SdlBackendFixture.h"

namespace sdltest {
namespace {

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
}  // namespace sdltest
