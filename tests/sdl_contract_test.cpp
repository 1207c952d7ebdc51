// The backend contract (tests/contract/BackendContract.h) on the SDL backend,
// on an X server of its own (Xvfb, no window manager). What the windows show
// is read through Xlib, as another program on the display would; keys are
// pressed through the X server (XTest), so that they take the whole way a
// player's keys take: the keyboard focus, SDL's translation and the
// backend's.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/contract/BackendContract.h"
#include "tests/support/x11/TestDisplay.h"
#include "vcl/Forms.h"
#include "vcl/backend/sdl/SdlBackend.h"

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

class SdlHarness : public contract::Harness {
public:
    ~SdlHarness() override {
        if (saved_) {
            XkbSetAutoRepeatRate(display_, XkbUseCoreKbd, saved_->first, saved_->second);
            XSync(display_, False);
        }
    }

    std::unique_ptr<vcl::Backend> Make(std::string* why) override {
        display_ = testx11::TestDisplay();
        if (display_ == nullptr) {
            *why = "no X server (no Xvfb, DISPLAY not set)";
            return nullptr;
        }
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
        const Window window = X(id);
        XWindowAttributes attributes;
        return window != 0 && XGetWindowAttributes(display_, window, &attributes) &&
               attributes.map_state == IsViewable;
    }
    bool Exists(WindowId id) override {
        const Window window = X(id);
        if (window == 0) return false;
        // Without a window manager every top-level window is the root's child.
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        XSync(display_, False);
        if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count))
            return false;
        bool found = false;
        for (unsigned i = 0; i < count; ++i) found = found || children[i] == window;
        if (children != nullptr) XFree(children);
        return found;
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

    // The X server sends the keys to the window that has the keyboard.
    void PressKey(WindowId, VirtualKey key) override { FakeKey(key, True); }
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

    // The library draws the boxes: the top modal window is the box.
    bool BoxModalFor(WindowId owner) override {
        vcl::TCustomForm* box = vcl::Application->TopModal();
        if (box == nullptr || !Shown(box->WindowHandle())) return false;
        Window transientFor = 0;
        return XGetTransientForHint(display_, X(box->WindowHandle()), &transientFor) &&
               transientFor == X(owner);
    }
    void AnswerBox() override {
        FakeKey(vcl::VK_RETURN, True);
        FakeKey(vcl::VK_RETURN, False);
    }
    bool RunsBoxes() const override { return false; }

    // Generous: the machine may be busy with other programs.
    vcl::Millis Lateness() const override { return 250; }

private:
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

    Display* display_ = nullptr;
    Display* sdlDisplay_ = nullptr;                       // SDL's own connection
    std::optional<std::pair<unsigned, unsigned>> saved_;  // the display's own
    vcl::SdlBackend* backend_ = nullptr;
    std::map<WindowId, Window> known_;
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(contract, BackendContract,
                         testing::Values(contract::HarnessCase{
                             "sdl",
                             [] { return std::unique_ptr<contract::Harness>(new SdlHarness); }}),
                         contract::CaseName);
