// The SDL backend's calls of libwayland-client, libdecor and Pango: the
// compositor asked, before SDL meets it, whether it offers what a window
// needs, and the scale and size of its outputs (SDL 2.26 crashes on a
// compositor without a seat; asked first, the program says so in one line
// instead); and for the Wayland window system (SdlWaylandWindow.cpp) a
// surface committed, a window's libdecor frame freed and a caption measured.
#include "vcl/backend/sdl/SdlWayland.h"

// SDL_syswm.h brings Xlib's macros, which would take the library's names.
#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>
#include <poll.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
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

namespace vcl {

namespace {

// libdecor's frame of an SDL window, found through its toplevel: libdecor
// makes the frame the toplevel's listener data. Only a toplevel whose
// listener lies in libdecor, and a frame that names that toplevel as its
// own, is taken for one.
struct Libdecor {
    void* (*getToplevel)(void* frame) = nullptr;
    void (*unref)(void* frame) = nullptr;
};

void* Library(const char* name) {
    void* library = dlopen(name, RTLD_LAZY | RTLD_NOLOAD);
    return library != nullptr ? library : dlopen(name, RTLD_LAZY);
}

template <typename F>
bool Find(void* library, const char* name, F* function) {
    *function = library != nullptr ? reinterpret_cast<F>(dlsym(library, name)) : nullptr;
    return *function != nullptr;
}

Libdecor LoadedLibdecor() {
    // SDL loads libdecor itself; only a libdecor already there is asked, and
    // SDL keeps it loaded.
    static const Libdecor loaded = [] {
        Libdecor l;
        void* library = dlopen("libdecor-0.so.0", RTLD_LAZY | RTLD_NOLOAD);
        if (!Find(library, "libdecor_frame_get_xdg_toplevel", &l.getToplevel) ||
            !Find(library, "libdecor_frame_unref", &l.unref))
            l = {};
        return l;
    }();
    return loaded;
}

bool InLibdecor(const void* address) {
    Dl_info where{};
    return address != nullptr && dladdr(address, &where) != 0 && where.dli_fname != nullptr &&
           std::strstr(where.dli_fname, "libdecor") != nullptr;
}

}  // namespace

bool ReleaseWaylandFrame(SDL_Window* window) {
    SDL_version version;
    SDL_GetVersion(&version);
    // Later SDLs than those measured may free the frame themselves.
    if (version.major != 2 || version.minor >= 28) return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND ||
        info.info.wl.xdg_toplevel == nullptr)
        return false;
    auto* toplevel = reinterpret_cast<wl_proxy*>(info.info.wl.xdg_toplevel);
    const Libdecor libdecor = LoadedLibdecor();
    if (libdecor.getToplevel == nullptr || libdecor.unref == nullptr ||
        !InLibdecor(wl_proxy_get_listener(toplevel)))
        return false;
    void* frame = wl_proxy_get_user_data(toplevel);
    if (frame == nullptr || libdecor.getToplevel(frame) != info.info.wl.xdg_toplevel) return false;
    libdecor.unref(frame);
    return true;
}

namespace {

// Pango and cairo, as libdecor's cairo plugin uses them; loaded when first
// asked (the plugin has them in the process already), never linked: X11
// needs none of it.
struct Pango {
    void* (*imageSurface)(int format, int width, int height) = nullptr;
    void* (*cairoCreate)(void* surface) = nullptr;
    void (*cairoDestroy)(void* cairo) = nullptr;
    void (*surfaceDestroy)(void* surface) = nullptr;
    void* (*createLayout)(void* cairo) = nullptr;
    void* (*fontNew)() = nullptr;
    void (*setFamily)(void* font, const char* family) = nullptr;
    void (*setWeight)(void* font, int weight) = nullptr;
    void (*setSize)(void* font, int size) = nullptr;
    void (*fontFree)(void* font) = nullptr;
    void (*setFont)(void* layout, const void* font) = nullptr;
    void (*setText)(void* layout, const char* text, int length) = nullptr;
    void (*getSize)(void* layout, int* width, int* height) = nullptr;
    void (*unref)(void* object) = nullptr;
    bool ok = false;
};

Pango LoadPango() {
    Pango p;
    void* cairo = Library("libcairo.so.2");
    void* pango = Library("libpango-1.0.so.0");
    void* pangoCairo = Library("libpangocairo-1.0.so.0");
    void* gobject = Library("libgobject-2.0.so.0");
    // Kept loaded for the program's life: Pango's font map outlives a call.
    p.ok = Find(cairo, "cairo_image_surface_create", &p.imageSurface) &&
           Find(cairo, "cairo_create", &p.cairoCreate) &&
           Find(cairo, "cairo_destroy", &p.cairoDestroy) &&
           Find(cairo, "cairo_surface_destroy", &p.surfaceDestroy) &&
           Find(pangoCairo, "pango_cairo_create_layout", &p.createLayout) &&
           Find(pango, "pango_font_description_new", &p.fontNew) &&
           Find(pango, "pango_font_description_set_family", &p.setFamily) &&
           Find(pango, "pango_font_description_set_weight", &p.setWeight) &&
           Find(pango, "pango_font_description_set_size", &p.setSize) &&
           Find(pango, "pango_font_description_free", &p.fontFree) &&
           Find(pango, "pango_layout_set_font_description", &p.setFont) &&
           Find(pango, "pango_layout_set_text", &p.setText) &&
           Find(pango, "pango_layout_get_size", &p.getSize) &&
           Find(gobject, "g_object_unref", &p.unref);
    return p;
}

// What libdecor's cairo plugin (0.1.1) asks for its captions.
constexpr const char* kCaptionFamily = "sans";
constexpr int kCaptionWeight = 700;  // PANGO_WEIGHT_BOLD
constexpr int kCaptionPoints = 14;   // its symbol size, as points
constexpr int kPangoScale = 1024;    // PANGO_SCALE
constexpr int kCairoArgb32 = 0;      // CAIRO_FORMAT_ARGB32
// Hinting may round the drawn caption's advances differently from the
// measured ones by a unit here and there.
constexpr int kCaptionSlack = 4;

}  // namespace

std::optional<int> WaylandCaptionWidth(const std::string& caption) {
    static const Pango p = LoadPango();
    if (!p.ok) return std::nullopt;
    void* surface = p.imageSurface(kCairoArgb32, 1, 1);
    void* cairo = surface != nullptr ? p.cairoCreate(surface) : nullptr;
    void* layout = cairo != nullptr ? p.createLayout(cairo) : nullptr;
    void* font = p.fontNew();
    std::optional<int> width;
    if (layout != nullptr && font != nullptr) {
        p.setFamily(font, kCaptionFamily);
        p.setWeight(font, kCaptionWeight);
        p.setSize(font, kCaptionPoints * kPangoScale);
        p.setFont(layout, font);
        p.setText(layout, caption.c_str(), static_cast<int>(caption.size()));
        int w = 0, h = 0;
        p.getSize(layout, &w, &h);
        if (w > 0) width = (w + kPangoScale - 1) / kPangoScale + kCaptionSlack;
    }
    if (font != nullptr) p.fontFree(font);
    if (layout != nullptr) p.unref(layout);
    if (cairo != nullptr) p.cairoDestroy(cairo);
    if (surface != nullptr) p.surfaceDestroy(surface);
    return width;
}

}  // namespace vcl
