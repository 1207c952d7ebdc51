// The SDL backend's Xlib calls, for the X11 window system (SdlX11Window.cpp)
// and SDL's start on X11 (SdlDrivers.cpp): the error handlers, waiting on
// the X connection itself, dialogs marked as such, the frame's size asked
// before mapping and the window moved while unmapped, Motif frame hints,
// UTF-8 titles, the icon at several sizes (_NET_WM_ICON), the screen's
// resolution from the X resources, and the empty compose table.
#include "vcl/backend/sdl/SdlX11.h"

// Xlib's macros (None, Bool, Expose, ...) come after the library's headers,
// whose names they would take.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xresource.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vcl {

namespace {

XIOErrorHandler g_previousIoHandler = nullptr;
XErrorHandler g_previousErrorHandler = nullptr;

// Xlib calls this when the connection to the X server breaks (the server
// ended or the session was closed) and calls exit() as soon as it returns.
// exit() would run SDL's and other static clean-up, which talks to the dead
// connection again and can hang, so the handler ends the process itself.
int OnDisplayLost(Display*) {
    static const char kMessage[] = "Connection to the display was lost\n";
    if (write(STDERR_FILENO, kMessage, sizeof kMessage - 1) < 0) {
        // Nothing else can be told.
    }
    _exit(1);
}

// SDL's own wait (which the backend uses only while it has no window or a
// pad is plugged in) wakes itself by sending a message to the newest window
// over a second connection. When that window is destroyed just after, the
// server may take the destruction first; the message then fails with BadWindow, and Xlib's
// default handler would end the program with 1. A message to a window that
// is gone reaches nobody: ignore it.
int OnXError(Display* display, XErrorEvent* error) {
    if (error->request_code == X_SendEvent && error->error_code == BadWindow) return 0;
    return g_previousErrorHandler != nullptr ? g_previousErrorHandler(display, error) : 0;
}

struct X11Window {
    Display* display = nullptr;
    Window window = 0;
};

// The X window behind an SDL window; no display when SDL does not run on X11.
X11Window X11Of(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return {};
    return {info.info.x11.display, info.info.x11.window};
}

}  // namespace

void InstallX11ErrorHandler() {
    g_previousErrorHandler = XSetErrorHandler(&OnXError);
}

void RestoreX11ErrorHandler() {
    XSetErrorHandler(g_previousErrorHandler);
}

void InstallX11IoHandler() {
    g_previousIoHandler = XSetIOErrorHandler(&OnDisplayLost);
}

void RestoreX11IoHandler() {
    XSetIOErrorHandler(g_previousIoHandler);
}

// SDL's own wait wakes itself by sending a message to its newest window over
// a second connection, each time an event arrives; a window destroyed just
// after (a box its answer closes, the main window at exit) then draws
// BadWindow. Waiting on the connection here sends nothing.
bool WaitForX11Input(SDL_Window* window, int timeoutMs) {
    const X11Window x = X11Of(window);
    if (x.display == nullptr) return false;
    // Events Xlib has read already would not wake the poll.
    if (XEventsQueued(x.display, QueuedAfterFlush) > 0) return true;
    pollfd fd{ConnectionNumber(x.display), POLLIN, 0};
    while (poll(&fd, 1, timeoutMs) < 0)
        if (errno != EINTR) return false;
    return true;
}

// The modal state joins the states SDL set (out of the task bar); window
// managers read it as the window is mapped, and keep the keyboard in a
// modal dialog rather than give it to the window it is transient for.
void MarkAsDialog(SDL_Window* window) {
    const X11Window x = X11Of(window);
    if (x.display == nullptr) return;
    Atom dialog = XInternAtom(x.display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    XChangeProperty(x.display, x.window, XInternAtom(x.display, "_NET_WM_WINDOW_TYPE", False),
                    XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&dialog), 1);
    Atom modal = XInternAtom(x.display, "_NET_WM_STATE_MODAL", False);
    XChangeProperty(x.display, x.window, XInternAtom(x.display, "_NET_WM_STATE", False), XA_ATOM,
                    32, PropModeAppend, reinterpret_cast<unsigned char*>(&modal), 1);
    XFlush(x.display);
}

namespace {

// A CARDINAL or WINDOW property of up to four items; empty when missing.
std::vector<long> LongsOf(Display* display, Window window, const char* name, Atom type) {
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<long> values;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 4, False, type,
                           &actual, &format, &count, &after, &data) == Success &&
        data != nullptr) {
        if (actual == type && format == 32)
            values.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
        XFree(data);
    }
    return values;
}

}  // namespace

FrameExtents ExpectedFrame(SDL_Window* window) {
    const X11Window x = X11Of(window);
    if (x.display == nullptr) return {};
    // Only a running window manager answers, and it frames the window.
    const Window root = DefaultRootWindow(x.display);
    if (LongsOf(x.display, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).empty()) return {};
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = x.window;
    request.xclient.message_type = XInternAtom(x.display, "_NET_REQUEST_FRAME_EXTENTS", False);
    request.xclient.format = 32;
    XSendEvent(x.display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
    XFlush(x.display);
    // A window manager that knows the request answers at once; the property
    // is read rather than waited for, as SDL reads its events.
    const Uint64 deadline = SDL_GetTicks64() + 250;
    for (;;) {
        const std::vector<long> e = LongsOf(x.display, x.window, "_NET_FRAME_EXTENTS", XA_CARDINAL);
        if (e.size() == 4)
            return {static_cast<int>(e[0]), static_cast<int>(e[1]), static_cast<int>(e[2]),
                    static_cast<int>(e[3])};
        if (SDL_GetTicks64() >= deadline) return {};
        SDL_Delay(2);
    }
}

void MoveUnmapped(SDL_Window* window, int x, int y) {
    const X11Window xw = X11Of(window);
    if (xw.display == nullptr) return;
    XMoveWindow(xw.display, xw.window, x, y);
    XFlush(xw.display);
}

// Motif hints are the one window-manager-neutral way to drop the maximise
// and minimise commands from a frame; SDL only offers whole-border control.
void SetFrameFunctions(SDL_Window* window, bool resizable, bool minimizable, bool maximizable) {
    if (resizable && minimizable && maximizable) return;
    const X11Window x = X11Of(window);
    if (x.display == nullptr) return;
    enum : long {
        kHintFunctions = 1L << 0,
        kHintDecorations = 1L << 1,
        kFuncResize = 1L << 1,
        kFuncMove = 1L << 2,
        kFuncMinimize = 1L << 3,
        kFuncMaximize = 1L << 4,
        kFuncClose = 1L << 5,
        kDecorAll = 1L << 0,
    };
    long functions = kFuncMove | kFuncClose;
    if (resizable) functions |= kFuncResize;
    if (minimizable) functions |= kFuncMinimize;
    if (maximizable) functions |= kFuncMaximize;
    // flags, functions, decorations, input mode, status. The decorations
    // stay as SDL set them for a bordered window.
    long hints[5] = {kHintFunctions | kHintDecorations, functions, kDecorAll, 0, 0};
    Atom property = XInternAtom(x.display, "_MOTIF_WM_HINTS", False);
    XChangeProperty(x.display, x.window, property, property, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(hints), 5);
    XFlush(x.display);
}

EmptyComposeTable::EmptyComposeTable() {
    if (const char* value = std::getenv("XCOMPOSEFILE")) previous_ = value;
    setenv("XCOMPOSEFILE", "/dev/null", 1);
}

EmptyComposeTable::~EmptyComposeTable() {
    if (previous_) {
        setenv("XCOMPOSEFILE", previous_->c_str(), 1);
    } else {
        unsetenv("XCOMPOSEFILE");
    }
}

// SDL converts a title through the C library's locale, which stays "C" in
// a program that never calls setlocale, and then the window manager shows
// Cyrillic as mojibake or nothing. The UTF-8 properties are set here instead.
void SetUtf8Title(SDL_Window* window, const std::string& title) {
    const X11Window x = X11Of(window);
    if (x.display == nullptr) return;
    const Atom utf8 = XInternAtom(x.display, "UTF8_STRING", False);
    const auto* bytes = reinterpret_cast<const unsigned char*>(title.data());
    const int length = static_cast<int>(std::min<std::size_t>(title.size(), INT_MAX));
    for (const char* name : {"_NET_WM_NAME", "_NET_WM_ICON_NAME", "WM_NAME", "WM_ICON_NAME"})
        XChangeProperty(x.display, x.window, XInternAtom(x.display, name, False), utf8, 8,
                        PropModeReplace, bytes, length);
    XFlush(x.display);
}

void SetIconList(SDL_Window* window, const RawImage& icon, const std::uint8_t* more,
                 std::size_t size) {
    const X11Window x = X11Of(window);
    if (x.display == nullptr) return;
    const Atom property = XInternAtom(x.display, "_NET_WM_ICON", False);
    // Xlib takes 32-bit properties as longs, whatever their width; the list
    // goes in pieces, so that no copy of it all is ever made.
    constexpr std::size_t kPiece = 4096;
    std::vector<unsigned long> piece;
    piece.reserve(kPiece);
    int mode = PropModeReplace;
    auto flush = [&] {
        XChangeProperty(x.display, x.window, property, XA_CARDINAL, 32, mode,
                        reinterpret_cast<const unsigned char*>(piece.data()),
                        static_cast<int>(piece.size()));
        mode = PropModeAppend;
        piece.clear();
    };
    auto add = [&](unsigned long word) {
        piece.push_back(word);
        if (piece.size() == kPiece) flush();
    };
    add(static_cast<unsigned long>(icon.width));
    add(static_cast<unsigned long>(icon.height));
    for (std::uint32_t pixel : icon.pixels) add(pixel);
    for (std::size_t i = 0; i + 3 < size; i += 4)
        add(static_cast<unsigned long>(more[i]) | static_cast<unsigned long>(more[i + 1]) << 8 |
            static_cast<unsigned long>(more[i + 2]) << 16 |
            static_cast<unsigned long>(more[i + 3]) << 24);
    if (!piece.empty()) flush();
    XFlush(x.display);
}

// Desktops tell programs the screen's resolution through the resource
// Xft.dpi, which xrdb loads into the root window's RESOURCE_MANAGER; Xlib
// read it when SDL opened the display.
std::optional<std::string> XftDpiOf(SDL_Window* window) {
    const X11Window x = X11Of(window);
    if (x.display == nullptr) return std::nullopt;
    const char* resources = XResourceManagerString(x.display);
    if (resources == nullptr) return std::nullopt;
    XrmInitialize();
    XrmDatabase database = XrmGetStringDatabase(resources);
    if (database == nullptr) return std::nullopt;
    char* type = nullptr;
    XrmValue value{};
    std::optional<std::string> dpi;
    if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr != nullptr &&
        type != nullptr && std::strcmp(type, "String") == 0)
        dpi = std::string(value.addr, strnlen(value.addr, value.size));
    XrmDestroyDatabase(database);
    return dpi;
}

}  // namespace vcl
