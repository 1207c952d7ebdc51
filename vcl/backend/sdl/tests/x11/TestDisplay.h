// The X server of the tests that open real windows: a private Xvfb without a
// window manager that dies with the test program. Only the programs that
// link X11 (the SDL backend's tests) build this.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

// Xlib's own declaration, without its macros (None, Bool, Expose ...), which
// would break the library's headers included after this one.
struct _XDisplay;
typedef struct _XDisplay Display;

namespace testx11 {

// The program's full path as the PATH finds it; empty when it is not there.
std::string FindOnPath(const std::string& program);

struct XServer {
    pid_t pid = 0;
    std::string display;  // ":N"
};

// Starts a private Xvfb of 1024 x 768 at the given depth, without a window
// manager, that dies with this process. Returns once the server accepts
// connections; nothing when Xvfb is missing or does not start.
std::optional<XServer> StartXvfb(int depth = 24);

// The display the window tests use: a private Xvfb where there is one, as
// the checks of positions and focus assume no window manager; otherwise
// DISPLAY. DISPLAY names it from then on, so that SDL opens it too. A
// connection is held for the whole run, as an X server resets itself
// whenever its last client leaves and refuses connections meanwhile. Null
// without any X server.
Display* TestDisplay();

}  // namespace testx11
