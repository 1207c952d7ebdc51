// The backend contract (tests/contract/BackendContract.h) on the SDL backend,
// on three desktops of its own: an X server (Xvfb) without a window manager,
// the same with openbox, and a Wayland compositor (weston's x11 backend in
// an Xvfb, the backend on Wayland alone). On X11 what the windows show is
// read through Xlib, as another program on the display would. Keys and
// clicks are pressed through the X server (XTest), so that they take the
// whole way a player's take: the window manager or compositor, the keyboard
// focus, SDL's translation and the backend's.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "tests/contract/BackendContract.h"
#include "vcl/Forms.h"
#include "vcl/backend/sdl/SdlBackend.h"
#include "vcl/backend/sdl/tests/x11/TestDisplay.h"

// Xlib's macros (None, Bool, Expose, ...) go last: they break the headers
// above.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using vcl::VirtualKey;
using vcl::WindowId;
using vcl::WinRect;

// The keysym of the key a virtual-key code names, on the server's US layout.
KeySym KeysymOf(VirtualKey key) {
    if (key >= 'A' && key <= 'Z') return XK_a + (key - 'A');
    if (key >= '0' && key <= '9') return XK_0 + (key - '0');
    if (key >= vcl::VK_F1 && key <= vcl::VK_F12) return XK_F1 + (key - vcl::VK_F1);
    switch (key) {
        case vcl::VK_LEFT:
            return XK_Left;
        case vcl::VK_UP:
            return XK_Up;
        case vcl::VK_RIGHT:
            return XK_Right;
        case vcl::VK_DOWN:
            return XK_Down;
        case vcl::VK_RETURN:
            return XK_Return;
        case vcl::VK_ESCAPE:
            return XK_Escape;
        case vcl::VK_SPACE:
            return XK_space;
        case vcl::VK_BACK:
            return XK_BackSpace;
        case vcl::VK_HOME:
            return XK_Home;
        default:
            return NoSymbol;
    }
}

// A program of the desktop's, started for this test program and ended with
// it (it dies with the process too).
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
}

bool WaitUntil(const std::function<bool()>& ready) {
    for (int i = 0; i < 500; ++i) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

enum class Desktop { Bare, Openbox, Weston };

// The desktop of one kind, started once per test program.
struct Session {
    std::optional<testx11::XServer> x;
    pid_t manager = 0;           // openbox or weston
    std::string runtime;         // weston's XDG_RUNTIME_DIR
    std::string why;             // what is missing, when it did not start
    Display* display = nullptr;  // the harness's own connection to the X server

    ~Session() {
        if (display != nullptr) XCloseDisplay(display);
        for (pid_t pid : {manager, x ? x->pid : 0})
            if (pid > 0) {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
    }
};

bool HasWindowManager(Display* display) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    const bool has =
        XGetWindowProperty(display, DefaultRootWindow(display),
                           XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False,
                           XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
        count == 1;
    if (data != nullptr) XFree(data);
    return has;
}

// Weston's output inside its Xvfb, in pixels; its repeat as fast as the X
// server's is made for the other desktops.
constexpr int kWestonWidth = 1000, kWestonHeight = 720;

void StartOpenbox(Session& s) {
    const std::string openbox = testx11::FindOnPath("openbox");
    s.x = testx11::StartXvfb();
    if (openbox.empty() || !s.x) {
        s.why = openbox.empty() ? "no openbox" : "no Xvfb";
        return;
    }
    s.display = XOpenDisplay(s.x->display.c_str());
    s.manager = Spawn({openbox, "--sm-disable"}, {"DISPLAY=" + s.x->display});
    if (s.display == nullptr || !WaitUntil([&] { return HasWindowManager(s.display); }))
        s.why = "openbox did not start";
}

void StartWeston(Session& s, int repeatDelay, int repeatRate) {
    const std::string weston = testx11::FindOnPath("weston");
    s.x = testx11::StartXvfb();
    if (weston.empty() || !s.x) {
        s.why = weston.empty() ? "no weston" : "no Xvfb";
        return;
    }
    char dir[] = "/tmp/kirpal-contract-XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        s.why = "no runtime folder for weston";
        return;
    }
    s.runtime = dir;
    // No panel over the windows; keys repeat as on the other desktops.
    std::ofstream(s.runtime + "/weston.ini")
        << "[shell]\npanel-position=none\n[keyboard]\nrepeat-delay=" << repeatDelay
        << "\nrepeat-rate=" << repeatRate << "\n";
    s.manager = Spawn({weston, "--backend=x11-backend.so", "--socket=wayland-contract",
                       "--idle-time=0", "--use-pixman", "--width=" + std::to_string(kWestonWidth),
                       "--height=" + std::to_string(kWestonHeight)},
                      {"DISPLAY=" + s.x->display, "XDG_RUNTIME_DIR=" + s.runtime,
                       "XDG_CONFIG_HOME=" + s.runtime});
    struct stat st;
    if (!WaitUntil([&] { return stat((s.runtime + "/wayland-contract").c_str(), &st) == 0; })) {
        s.why = "weston did not start";
        return;
    }
    s.display = XOpenDisplay(s.x->display.c_str());
    if (s.display == nullptr) s.why = "weston's X server does not answer";
}

class SdlHarness : public contract::Harness {
public:
    explicit SdlHarness(Desktop desktop) : desktop_(desktop) {}
    ~SdlHarness() override {
        if (saved_) {
            XkbSetAutoRepeatRate(display_, XkbUseCoreKbd, saved_->first, saved_->second);
            XSync(display_, False);
        }
    }

    std::unique_ptr<vcl::Backend> Make(std::string* why) override {
        if (!OpenDesktop(why)) return nullptr;
        int event, error, major, minor;
        if (!XTestQueryExtension(display_, &event, &error, &major, &minor)) {
            *why = "the X server has no XTest";
            return nullptr;
        }
        // Keys held down repeat soon and often, so that a case need not
        // hold one long; the display's own rates come back at the end.
        if (!saved_) {
            unsigned delay = 0, interval = 0;
            if (XkbGetAutoRepeatRate(display_, XkbUseCoreKbd, &delay, &interval))
                saved_ = {delay, interval};
        }
        XkbSetAutoRepeatRate(display_, XkbUseCoreKbd, kRepeatDelay, kRepeatInterval);
        XSync(display_, False);
        // The designed size, whatever the test's environment says.
        setenv("KIRPAL_SCALE", "1", 1);
        auto made = std::make_unique<vcl::SdlBackend>();
        backend_ = made.get();
        return made;
    }

    std::string Caption(WindowId id) override {
        if (wayland()) {
            SDL_Window* window = backend_->NativeWindow(id);
            return window != nullptr ? SDL_GetWindowTitle(window) : "";
        }
        // Read as a window manager does, whatever the program's locale.
        const Window window = X(id);
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        std::string caption;
        if (window != 0 &&
            XGetWindowProperty(display_, window, XInternAtom(display_, "_NET_WM_NAME", False), 0,
                               256, False, XInternAtom(display_, "UTF8_STRING", False), &type,
                               &format, &count, &after, &data) == Success &&
            data != nullptr) {
            caption.assign(reinterpret_cast<char*>(data), count);
            XFree(data);
        }
        return caption;
    }
    bool Shown(WindowId id) override {
        if (wayland()) {
            SDL_Window* window = backend_->NativeWindow(id);
            return window != nullptr && (SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN) != 0;
        }
        const Window window = X(id);
        XWindowAttributes attributes;
        return window != 0 && Exists(id) && XGetWindowAttributes(display_, window, &attributes) &&
               attributes.map_state == IsViewable;
    }
    bool Exists(WindowId id) override {
        if (wayland()) return backend_->NativeWindow(id) != nullptr;
        const Window window = X(id);
        if (window == 0) return false;
        // A window manager reparents the windows: the server is asked about
        // the window itself, and a destroyed one is an error, not a crash.
        XSync(display_, False);
        g_lostWindow = false;
        XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent* e) {
            if (e->error_code == BadWindow) g_lostWindow = true;
            return 0;
        });
        XWindowAttributes attributes;
        XGetWindowAttributes(display_, window, &attributes);
        XSync(display_, False);
        XSetErrorHandler(previous);
        return !g_lostWindow;
    }
    std::vector<std::uint32_t> ReadBack(WindowId id, const WinRect& rect) override {
        std::vector<std::uint32_t> pixels;
        XSync(display_, False);
        XImage* image = XGetImage(display_, X(id), rect.left, rect.top, rect.Width(), rect.Height(),
                                  AllPlanes, ZPixmap);
        if (image == nullptr) return pixels;
        for (int y = 0; y < rect.Height(); ++y)
            for (int x = 0; x < rect.Width(); ++x)
                pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF);
        XDestroyImage(image);
        return pixels;
    }
    std::optional<std::string> CannotReadBack() const override {
        if (!wayland()) return std::nullopt;
        return "a Wayland compositor shows no other client a window's pixels (e2e.wayland reads "
               "them from weston's screenshots)";
    }

    // The X server sends the keys to the window that has the keyboard (on
    // Wayland to weston's window, which hands them to its focused client).
    // weston gives a window the keyboard once it has mapped it, which may
    // come a few frames after SDL showed it: a key for the window waits for
    // that (a second at most), as a player sees the window first.
    // A player presses once the window is in front: up to a second for
    // the keyboard to reach it (a window manager under load hands it back
    // from a box some milliseconds late), then the key goes wherever the
    // keyboard is, which the case checks.
    void PressKey(WindowId window, VirtualKey key) override {
        for (int waited = 0; waited < 1000 && !HasKeyboard(window); ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        FakeKey(key, True);
    }
    bool HasKeyboard(WindowId window) {
        if (wayland()) {
            SDL_PumpEvents();
            return SDL_GetKeyboardFocus() == backend_->NativeWindow(window);
        }
        Window focus = None;
        int revert = 0;
        XGetInputFocus(display_, &focus, &revert);
        return focus != None && focus == X(window);
    }
    void ReleaseKey(WindowId, VirtualKey key) override { FakeKey(key, False); }
    // The X server repeats a key held down on its own; a press of a key
    // that is down already it ignores.
    void HoldKey(WindowId, VirtualKey key) override {
        FakeKey(key, True);
        std::this_thread::sleep_for(std::chrono::milliseconds(kRepeatDelay + 3 * kRepeatInterval));
        FakeKey(key, False);
    }
    void RequestClose(WindowId id) override {
        // What a window manager sends for the frame's close button.
        XEvent close{};
        close.xclient.type = ClientMessage;
        close.xclient.window = X(id);
        close.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
        close.xclient.format = 32;
        close.xclient.data.l[0] =
            static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
        close.xclient.data.l[1] = CurrentTime;
        XSendEvent(display_, X(id), False, NoEventMask, &close);
        XSync(display_, False);
    }
    std::optional<std::string> CannotRequestClose() const override {
        if (!wayland()) return std::nullopt;
        return "weston closes a window only for its own title bar's button or key, and tells no "
               "other client where the window is";
    }
    void Click(WindowId id, int x, int y) override {
        int rootX = 0, rootY = 0;
        if (wayland()) {
            const std::optional<std::pair<int, int>> origin = Origin(id);
            ASSERT_TRUE(origin) << "window " << id << " is nowhere on weston's output";
            rootX = origin->first + x;
            rootY = origin->second + y;
        } else {
            Window child;
            XTranslateCoordinates(display_, X(id), DefaultRootWindow(display_), x, y, &rootX,
                                  &rootY, &child);
        }
        XTestFakeMotionEvent(display_, -1, rootX, rootY, CurrentTime);
        XSync(display_, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        XTestFakeButtonEvent(display_, 1, True, CurrentTime);
        XSync(display_, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        XTestFakeButtonEvent(display_, 1, False, CurrentTime);
        XSync(display_, False);
    }

    // The library draws the boxes: the top modal window is the box.
    bool BoxModalFor(WindowId owner) override {
        vcl::TCustomForm* box = vcl::Application->TopModal();
        if (box == nullptr || !Shown(box->WindowHandle())) return false;
        // A Wayland client is not told another's parent; the backend's own
        // test (e2e.wayland) reads the protocol.
        if (wayland()) return true;
        Window transientFor = 0;
        return XGetTransientForHint(display_, X(box->WindowHandle()), &transientFor) &&
               transientFor == X(owner);
    }
    void AnswerBox() override {
        FakeKey(vcl::VK_RETURN, True);
        FakeKey(vcl::VK_RETURN, False);
    }
    bool BoxHasKeyboard(WindowId owner) override {
        vcl::TCustomForm* box = vcl::Application->TopModal();
        if (box == nullptr || box->WindowHandle() == owner) return false;
        // On Wayland the compositor tells only SDL which window it gave the
        // keyboard to.
        if (wayland()) return SDL_GetKeyboardFocus() == backend_->NativeWindow(box->WindowHandle());
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(display_, &focus, &revert);
        return focus == X(box->WindowHandle());
    }
    bool RunsBoxes() const override { return false; }

    // Generous: the machine may be busy with other programs.
    vcl::Millis Lateness() const override { return 250; }

private:
    bool wayland() const { return desktop_ == Desktop::Weston; }

    // Opens the desktop's display for the harness and names it for SDL.
    bool OpenDesktop(std::string* why) {
        if (desktop_ == Desktop::Bare) {
            display_ = testx11::TestDisplay();
            if (display_ == nullptr) {
                *why = "no X server (no Xvfb, DISPLAY not set)";
                return false;
            }
            // Named again: a case on another desktop may have run before.
            setenv("DISPLAY", DisplayString(display_), 1);
            unsetenv("WAYLAND_DISPLAY");
            return true;
        }
        static Session openbox, weston;
        Session& s = desktop_ == Desktop::Openbox ? openbox : weston;
        if (!s.x && s.why.empty()) {
            if (desktop_ == Desktop::Openbox) {
                StartOpenbox(s);
            } else {
                StartWeston(s, kRepeatDelay, 1000 / kRepeatInterval);
            }
        }
        if (!s.why.empty()) {
            *why = s.why;
            return false;
        }
        display_ = s.display;
        if (desktop_ == Desktop::Openbox) {
            setenv("DISPLAY", s.x->display.c_str(), 1);
            unsetenv("WAYLAND_DISPLAY");
        } else {
#if defined(__SANITIZE_ADDRESS__)
            // libdecor's plugin, which SDL unloads at its end, and fontconfig
            // under it keep blocks that nothing frees, and a block of an
            // unloaded library cannot be told by its name: what this
            // process allocates from here on (one case, on Wayland) is not
            // a leak to report. Every other check stays on.
            __lsan_disable();
#endif
            // The game on Wayland alone; the harness's own keys and clicks
            // go into weston's window, over which the pointer stays.
            unsetenv("DISPLAY");
            setenv("WAYLAND_DISPLAY", "wayland-contract", 1);
            setenv("XDG_RUNTIME_DIR", s.runtime.c_str(), 1);
            XTestFakeMotionEvent(display_, -1, 1, 1, CurrentTime);
            XSync(display_, False);
        }
        return true;
    }

    // Where weston put a window's client area on its output: found by
    // moving the pointer over the output until SDL says the window has it,
    // and where in the window.
    std::optional<std::pair<int, int>> Origin(WindowId id) {
        SDL_Window* window = backend_->NativeWindow(id);
        if (window == nullptr) return std::nullopt;
        int w = 0, h = 0;
        SDL_GetWindowSize(window, &w, &h);
        const int step = std::max(8, std::min(w, h) / 2);
        for (int y = step / 2; y < kWestonHeight; y += step)
            for (int x = step / 2; x < kWestonWidth; x += step) {
                if (!PointerIn(window, x, y, 4)) continue;
                // Once more, with time for the motion to come through whole.
                if (!PointerIn(window, x, y, 40)) continue;
                int localX = 0, localY = 0;
                SDL_GetMouseState(&localX, &localY);
                return std::make_pair(x - localX, y - localY);
            }
        return std::nullopt;
    }
    bool PointerIn(SDL_Window* window, int x, int y, int waitMs) {
        XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
        XSync(display_, False);
        for (int waited = 0; waited <= waitMs; ++waited) {
            SDL_PumpEvents();
            if (waited == waitMs && SDL_GetMouseFocus() == window) return true;
            if (waited < waitMs) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // The X window behind an id, remembered so that a destroyed one can
    // still be looked for; 0 for one never seen alive. Whatever the backend
    // asked of the X server is done before this returns: the server takes
    // each connection's requests in turn, and what SDL sent just before
    // might otherwise come after this connection's question.
    Window X(WindowId id) {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        SDL_Window* window = backend_->NativeWindow(id);
        if (window != nullptr && SDL_GetWindowWMInfo(window, &info) &&
            info.subsystem == SDL_SYSWM_X11) {
            known_[id] = info.info.x11.window;
            sdlDisplay_ = info.info.x11.display;
        }
        if (sdlDisplay_ != nullptr) XSync(sdlDisplay_, False);
        auto it = known_.find(id);
        return it == known_.end() ? 0 : it->second;
    }

    void FakeKey(VirtualKey key, Bool down) {
        const KeyCode code = XKeysymToKeycode(display_, KeysymOf(key));
        ASSERT_NE(code, 0) << "no key for " << key;
        XTestFakeKeyEvent(display_, code, down, CurrentTime);
        XSync(display_, False);
    }

    // The auto-repeat while the cases run, in milliseconds.
    static constexpr unsigned kRepeatDelay = 40, kRepeatInterval = 40;
    static inline bool g_lostWindow = false;

    Desktop desktop_;
    Display* display_ = nullptr;
    Display* sdlDisplay_ = nullptr;                       // SDL's own connection
    std::optional<std::pair<unsigned, unsigned>> saved_;  // the display's own
    vcl::SdlBackend* backend_ = nullptr;
    std::map<WindowId, Window> known_;
};

template <Desktop kDesktop>
std::unique_ptr<contract::Harness> MakeHarness() {
    return std::make_unique<SdlHarness>(kDesktop);
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(
    contract, BackendContract,
    testing::Values(contract::HarnessCase{"sdl", &MakeHarness<Desktop::Bare>},
                    contract::HarnessCase{"sdl_openbox", &MakeHarness<Desktop::Openbox>},
                    contract::HarnessCase{"sdl_wayland", &MakeHarness<Desktop::Weston>}),
    contract::CaseName);
