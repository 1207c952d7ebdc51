// The SDL backend's start: which video drivers SDL may try (the window
// systems the environment names, a Wayland compositor probed first), SDL's
// settings, and SDL's video started on one of them, which chooses the
// window system the backend works with (SdlWindowSystem.h).
#include <SDL.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vcl/System.h"
#include "vcl/backend/sdl/SdlWayland.h"
#include "vcl/backend/sdl/SdlWindowSystem.h"
#include "vcl/backend/sdl/SdlX11.h"

namespace vcl {

namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Why no Wayland compositor answers at the display name, as libwayland would
// look for it; empty when one does. Asking first keeps libwayland from
// printing complaints of its own (about XDG_RUNTIME_DIR, say) on the way.
std::string WaylandProblem(const std::string& name) {
    std::string path = name.empty() ? "wayland-0" : name;
    if (path[0] != '/') {
        const std::string runtime = Env("XDG_RUNTIME_DIR");
        if (runtime.empty()) return "XDG_RUNTIME_DIR is not set";
        path = runtime + "/" + path;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return "its socket's path is too long";
    path.copy(address.sun_path, path.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return "no socket can be made";
    const bool answered =
        connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return answered ? "" : "no compositor answered";
}

// Why a Wayland window cannot be had at the display name: no compositor, or
// one that lacks what the window needs (asked before SDL, which would crash
// on a compositor without a seat); empty when it can. *session gets what the
// compositor told.
std::string WaylandUnusable(const std::string& name, WaylandSession* session) {
    std::string problem = WaylandProblem(name);
    if (!problem.empty()) return problem;
    *session = AskCompositor(name);
    return session->problem;
}

// The video drivers SDL may try, and what to say when none starts.
struct Drivers {
    std::string list;  // for SDL_HINT_VIDEODRIVER; empty: none can start
    std::string failure;
    // Chosen by SDL_VIDEODRIVER: why the drivers it names did not start.
    std::vector<std::string> reasons;
    std::string x11Reason;     // when it names x11
    bool namesOthers = false;  // drivers whose failure only SDL can tell
    // What the Wayland compositor told, when it is in the list.
    WaylandSession wayland;

    std::string Failure(const std::string& sdlReason) const {
        std::vector<std::string> all = reasons;
        if (!x11Reason.empty()) all.push_back(x11Reason);
        if (namesOthers) all.push_back(sdlReason);
        std::string message = failure;
        for (std::size_t i = 0; i < all.size(); ++i)
            message += (i == 0 ? " (" : "; ") + all[i] + (i + 1 == all.size() ? ")" : "");
        return message;
    }
    bool X11First() const { return list.rfind("x11", 0) == 0; }
    bool HasX11() const { return list.find("x11") != std::string::npos; }
};

// The player's choice through SDL_VIDEODRIVER, less a Wayland driver whose
// compositor cannot serve a window.
Drivers DriversNamed(const std::string& setting) {
    Drivers d;
    const std::string x11 = Env("DISPLAY"), wayland = Env("WAYLAND_DISPLAY");
    d.failure = "Cannot open the display: SDL_VIDEODRIVER=" + setting +
                " names no video driver that can start here";
    std::size_t start = 0;
    while (start <= setting.size()) {
        std::size_t end = setting.find(',', start);
        if (end == std::string::npos) end = setting.size();
        const std::string one = setting.substr(start, end - start);
        start = end + 1;
        if (one.empty()) continue;
        if (SDL_strcasecmp(one.c_str(), "wayland") == 0) {
            const std::string problem = WaylandUnusable(wayland, &d.wayland);
            if (!problem.empty()) {
                d.reasons.push_back("the Wayland display \"" +
                                    (wayland.empty() ? "wayland-0" : wayland) + "\": " + problem);
                continue;
            }
        } else if (SDL_strcasecmp(one.c_str(), "x11") == 0) {
            d.x11Reason = x11.empty() ? "DISPLAY is not set"
                                      : "the X display \"" + x11 + "\": no X server answered";
        } else {
            d.namesOthers = true;
        }
        d.list += (d.list.empty() ? "" : ",") + one;
    }
    if (d.list.empty()) d.failure = d.Failure("");
    return d;
}

// The window system of the session: its Wayland compositor where one answers
// and serves windows, else its X server (Xwayland on a Wayland desktop).
// KIRPAL_VIDEO names one of the two to use it alone. The default socket
// (wayland-0) is tried only where no display is named at all, so that a
// private X display is used even on a Wayland desktop.
Drivers DriversOfSession() {
    Drivers d;
    const std::string choice = Env("KIRPAL_VIDEO");
    if (!choice.empty() && choice != "x11" && choice != "wayland") {
        d.failure = "Cannot open the display: KIRPAL_VIDEO=" + choice +
                    " names no window system this program knows (x11 or wayland)";
        return d;
    }
    const std::string x11 = Env("DISPLAY"), wayland = Env("WAYLAND_DISPLAY");
    const bool tryWayland =
        choice == "wayland" || (choice.empty() && (!wayland.empty() || x11.empty()));
    const bool tryX11 = choice != "wayland" && !x11.empty();
    struct Named {
        std::string what, why;
    };
    std::vector<Named> named;
    if (tryWayland) {
        const std::string name = wayland.empty() ? "wayland-0" : wayland;
        const std::string problem = WaylandUnusable(name, &d.wayland);
        if (problem.empty()) d.list = "wayland";
        if (!wayland.empty() || choice == "wayland" || problem.empty())
            named.push_back({"the Wayland display \"" + name + "\"",
                             problem.empty() ? "its compositor did not let SDL in" : problem});
    }
    if (tryX11) {
        // Tried after Wayland, but named first, as ever.
        d.list += d.list.empty() ? "x11" : ",x11";
        named.insert(named.begin(), {"the X display \"" + x11 + "\"", "no X server answered"});
    }
    if (named.empty()) {
        d.failure = choice == "x11"
                        ? "Cannot open the display: KIRPAL_VIDEO=x11 but DISPLAY is not set"
                        : "Cannot open the display: neither DISPLAY nor WAYLAND_DISPLAY is set";
    } else {
        d.failure = named.size() == 1 ? "Cannot open " + named[0].what + ": " + named[0].why
                                      : "Cannot open " + named[0].what + " (" + named[0].why +
                                            ") nor " + named[1].what + " (" + named[1].why + ")";
    }
    return d;
}

Drivers ChooseDrivers() {
    const std::string setting = Env("SDL_VIDEODRIVER");
    return setting.empty() ? DriversOfSession() : DriversNamed(setting);
}

// SDL's settings, made before it starts. SDL is let try only the video
// drivers in `drivers` (those the environment names), so that it never falls
// back to its invisible or console drivers, and so that a failed start says
// which display did not answer.
void SetSdlHints(const std::string& drivers) {
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, drivers.c_str(), SDL_HINT_OVERRIDE);
    // The first click on an inactive window is a click, as on Windows.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // A puzzle game in a window has no business keeping the screen awake or
    // turning the compositor off.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // Closing a window is the window's own Close event, and Ctrl+C or
    // SIGTERM end the program as for any other; so SDL_QUIT is left to mean
    // only that the display went away.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // SDL would otherwise draw the window surface through (software) OpenGL:
    // ten times the memory and twenty times the cost of a small update. On
    // Wayland SDL has no other way to draw a window surface, so the hint is
    // taken back there (StartVideo), before the first surface reads it.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Where SDL draws the window surface through a renderer (Wayland), it
    // enlarges it to an output of high resolution: pixels stay squares.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
}

// An environment variable set for a while, then put back as it was.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* was = std::getenv(name)) previous_ = was;
        setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (previous_) {
            setenv(name_, previous_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> previous_;
};

// SDL_Init on the drivers, with each window system's own settings made
// only where that system will be tried: libX11's empty compose table would
// make xkbcommon complain on Wayland. SDL 2.26 takes the Wayland app id
// from the environment only; it must match the desktop entry's name for
// docks to show the program's icon.
int InitVideo(const Drivers& drivers) {
    std::optional<EmptyComposeTable> keysNotText;
    if (drivers.X11First()) keysNotText.emplace();
    std::optional<ScopedEnv> appId;
    if (!drivers.X11First() && std::getenv("SDL_VIDEO_WAYLAND_WMCLASS") == nullptr)
        appId.emplace("SDL_VIDEO_WAYLAND_WMCLASS", "kirpal");
    return SDL_Init(SDL_INIT_VIDEO);
}

// Starts SDL's video on one of the drivers and returns the window system it
// runs on. Throws Exception naming what failed, with SDL and the X11 error
// handler taken back out.
std::unique_ptr<SdlWindowSystem> StartVideo(const Drivers& drivers) {
    if (drivers.HasX11()) InstallX11ErrorHandler();
    if (InitVideo(drivers) != 0) {
        // SDL says only "x11 not available"; the failure names the display
        // that did not answer.
        const std::string reason = SDL_GetError();
        SDL_Quit();
        if (drivers.HasX11()) RestoreX11ErrorHandler();
        throw Exception(drivers.Failure(reason));
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    const std::string name = driver ? driver : "";
    if (name != "x11" && name != "wayland") {
        // Only SDL_VIDEODRIVER can bring SDL's invisible drivers here.
        SDL_Quit();
        if (drivers.HasX11()) RestoreX11ErrorHandler();
        throw Exception("Cannot open the display: SDL_VIDEODRIVER=" + Env("SDL_VIDEODRIVER") +
                        " names a video driver without windows anyone can see");
    }
    if (name == "x11") return MakeX11WindowSystem();
    SDL_ResetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
    if (drivers.HasX11()) RestoreX11ErrorHandler();
    return MakeWaylandWindowSystem(drivers.wayland);
}
}  // namespace

std::unique_ptr<SdlWindowSystem> StartWindowSystem() {
    const Drivers drivers = ChooseDrivers();
    if (drivers.list.empty()) throw Exception(drivers.failure);
    SetSdlHints(drivers.list);
    return StartVideo(drivers);
}

}  // namespace vcl
