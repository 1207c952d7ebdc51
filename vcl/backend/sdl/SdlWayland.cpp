// The SDL backend's Wayland specifics: the compositor asked, before SDL meets
// it, whether it offers what a window needs, and the scale and size of its
// outputs. SDL 2.26 crashes on a compositor without a seat; asked first, the
// program says so in one line instead.
#include "vcl/backend/sdl/SdlInternal.h"

// SDL_syswm.h brings Xlib's macros, which would take the library's names.
#include <SDL.h>
#include <SDL_syswm.h>
#include <poll.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vcl {

namespace {

// Long enough for a busy compositor, short enough that a stuck one does not
// look like a hung program.
constexpr int kAnswerMs = 5000;

struct Output {
    wl_output* proxy = nullptr;
    int scale = 1, width = 0, height = 0;
};

struct Registry {
    bool compositor = false, shm = false, shell = false, seat = false;
    std::vector<std::unique_ptr<Output>> outputs;
};

void OnGeometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*,
                const char*, int32_t) {}

void OnMode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t) {
    if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
    auto* output = static_cast<Output*>(data);
    output->width = width;
    output->height = height;
}

void OnDone(void*, wl_output*) {}

void OnScale(void* data, wl_output*, int32_t factor) {
    static_cast<Output*>(data)->scale = std::max(factor, 1);
}

// Sent from version 4 only; bound at 2, they never come.
void OnText(void*, wl_output*, const char*) {}

const wl_output_listener kOutputListener = {OnGeometry, OnMode, OnDone, OnScale, OnText, OnText};

void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
              uint32_t version) {
    auto* r = static_cast<Registry*>(data);
    const std::string_view is(interface);
    if (is == "wl_compositor") r->compositor = true;
    if (is == "wl_shm") r->shm = true;
    if (is == "xdg_wm_base") r->shell = true;
    if (is == "wl_seat") r->seat = true;
    if (is == "wl_output") {
        // Version 2 brings the scale; later versions add nothing needed here.
        auto output = std::make_unique<Output>();
        output->proxy = static_cast<wl_output*>(
            wl_registry_bind(registry, name, &wl_output_interface, std::min<uint32_t>(version, 2)));
        wl_output_add_listener(output->proxy, &kOutputListener, output.get());
        r->outputs.push_back(std::move(output));
    }
}

void OnGlobalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

// wl_display_roundtrip with a time limit: false when the compositor did not
// answer in time or the connection failed.
bool RoundTrip(wl_display* display) {
    bool done = false;
    wl_callback* sync = wl_display_sync(display);
    static const wl_callback_listener kDone = {
        [](void* data, wl_callback*, uint32_t) { *static_cast<bool*>(data) = true; }};
    wl_callback_add_listener(sync, &kDone, &done);
    bool ok = true;
    while (ok && !done) {
        while (wl_display_prepare_read(display) != 0) wl_display_dispatch_pending(display);
        if (wl_display_flush(display) < 0 && errno != EAGAIN) {
            wl_display_cancel_read(display);
            ok = false;
            break;
        }
        pollfd fd{wl_display_get_fd(display), POLLIN, 0};
        int ready = 0;
        while ((ready = poll(&fd, 1, kAnswerMs)) < 0 && errno == EINTR) {
        }
        if (ready <= 0) {
            wl_display_cancel_read(display);
            ok = false;
            break;
        }
        ok = wl_display_read_events(display) == 0 && wl_display_dispatch_pending(display) >= 0;
    }
    wl_callback_destroy(sync);
    return ok;
}

// What a window of this program cannot do without, that the compositor lacks.
std::string Lacking(const Registry& r) {
    std::vector<std::string> lacks;
    if (!r.seat) lacks.push_back("no seat (wl_seat): no keyboard or pointer");
    if (!r.compositor) lacks.push_back("no wl_compositor");
    if (!r.shell) lacks.push_back("no xdg_wm_base shell");
    if (!r.shm) lacks.push_back("no shared memory (wl_shm)");
    std::string text;
    for (const std::string& one : lacks) text += (text.empty() ? "" : ", ") + one;
    return text.empty() ? "" : "it offers " + text;
}

}  // namespace

WaylandSession AskCompositor(const std::string& name) {
    WaylandSession session;
    wl_display* display = wl_display_connect(name.empty() ? nullptr : name.c_str());
    if (display == nullptr) {
        session.problem = "no compositor answered";
        return session;
    }
    Registry r;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, &r);
    // The second round brings the outputs' modes and scales.
    if (!RoundTrip(display) || !RoundTrip(display)) {
        session.problem = "its compositor did not answer";
    } else {
        session.problem = Lacking(r);
    }
    for (const auto& output : r.outputs) {
        // SDL gives a window of high resolution the largest scale of all.
        if (output->scale > session.scale ||
            (output->scale == session.scale && session.width == 0)) {
            session.scale = output->scale;
            session.width = output->width;
            session.height = output->height;
        }
        wl_output_destroy(output->proxy);
    }
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return session;
}

void CommitWaylandSurface(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND ||
        info.info.wl.surface == nullptr)
        return;
    wl_surface_commit(info.info.wl.surface);
    wl_display_flush(info.info.wl.display);
}

}  // namespace vcl
