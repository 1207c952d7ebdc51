// The web backend's windows: elements of the page (WebPage.js) with a canvas
// at device pixels, shown and hidden, the page's title as the caption, the
// tab's icon, and the factor that fits the game to the page's viewport,
// chosen again as the viewport or its devicePixelRatio changes.
#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>

#include <cmath>
#include <string>

#include "vcl/System.h"
#include "vcl/backend/Scaling.h"
#include "vcl/backend/web/WebBackend.h"

// clang-format off
EM_JS(void, kirpal_web_attach, (), { KirpalPage.attach(); });
EM_JS(void, kirpal_web_reset, (), { KirpalPage.reset(); });
EM_JS(double, kirpal_web_pixel_ratio, (), { return window.devicePixelRatio || 1; });
EM_JS(double, kirpal_web_view_width, (), { return window.innerWidth; });
EM_JS(double, kirpal_web_view_height, (), { return window.innerHeight; });
EM_JS(void, kirpal_web_new_window, (int id, int width, int height, double cssWidth,
                                    double cssHeight, int owner, int box, const char* caption,
                                    const char* text), {
    KirpalPage.newWindow(id, width, height, cssWidth, cssHeight, owner, box !== 0,
                         UTF8ToString(caption), UTF8ToString(text));
});
EM_JS(void, kirpal_web_resize, (int id, int width, int height, double cssWidth,
                               double cssHeight), {
    KirpalPage.resize(id, width, height, cssWidth, cssHeight);
});
EM_JS(void, kirpal_web_layout, (), { KirpalPage.layout(); });
EM_JS(void, kirpal_web_delete_window, (int id), { KirpalPage.deleteWindow(id); });
EM_JS(void, kirpal_web_set_visible, (int id, int visible, int focus), {
    KirpalPage.setVisible(id, visible !== 0, focus);
});
EM_JS(void, kirpal_web_set_caption, (int id, const char* caption), {
    KirpalPage.setCaption(id, UTF8ToString(caption));
});
EM_JS(void, kirpal_web_set_icon, (const unsigned char* data, int size), {
    KirpalPage.setIcon(HEAPU8.subarray(data, data + size));
});
// clang-format on

namespace vcl {

namespace {
bool alive = false;
}  // namespace

WebBackend::WebBackend() {
    if (alive) throw EInvalidOperation("Only one WebBackend may exist at a time");
    alive = true;
    kirpal_web_attach();
    RegisterKeys();
    // Pads connected before the page listened are found by their first poll.
    PollPads(Now());
}

WebBackend::~WebBackend() {
    kirpal_web_reset();
    alive = false;
}

WebBackend::Window* WebBackend::Find(WindowId id) {
    auto it = windows_.find(id);
    return it == windows_.end() ? nullptr : it->second.get();
}

const WebBackend::Window* WebBackend::Find(WindowId id) const {
    auto it = windows_.find(id);
    return it == windows_.end() ? nullptr : it->second.get();
}

int WebBackend::Scale(WindowId id) const {
    const Window* window = Find(id);
    return window != nullptr ? window->scale : 0;
}

bool WebBackend::IsBox(const WindowDesc& desc) {
    return desc.isMessageBox || desc.modalFor != kNoWindow;
}

// The page's fit for the game's window: the first that is no box. Boxes
// take its factor, so that a box shows its pixels as large as the game's.
PageFit WebBackend::FitGame(const WindowDesc& desc) const {
    return FitToPage(kirpal_web_pixel_ratio(), kirpal_web_view_width(), kirpal_web_view_height(),
                     desc.clientWidth, desc.clientHeight);
}

// The canvas covers its device pixels exactly: k of them for each designed
// pixel, however many CSS pixels that is.
void WebBackend::Size(Window& window) {
    window.scale = fit_.k;
    window.surfaceWidth = window.desc.clientWidth * fit_.k;
    window.surfaceHeight = window.desc.clientHeight * fit_.k;
    window.surface.assign(static_cast<std::size_t>(window.surfaceWidth) * window.surfaceHeight, 0);
}

WindowId WebBackend::NewWindow(const WindowDesc& desc) {
    if (desc.clientWidth <= 0 || desc.clientHeight <= 0)
        throw EInvalidOperation("A window needs a client area of at least one pixel");
    auto window = std::make_unique<Window>();
    window->id = nextId_++;
    window->desc = desc;
    const bool box = IsBox(desc);
    if (!box && game_ == kNoWindow) {
        game_ = window->id;
        fit_ = FitGame(desc);
    }
    Size(*window);
    kirpal_web_new_window(window->id, window->surfaceWidth, window->surfaceHeight,
                          desc.clientWidth * fit_.cssPerPixel, desc.clientHeight * fit_.cssPerPixel,
                          desc.modalFor, box ? 1 : 0, desc.caption.c_str(), desc.boxText.c_str());
    const WindowId id = window->id;
    windows_[id] = std::move(window);
    if (id == game_) kirpal_web_layout();
    return id;
}

// The viewport or its devicePixelRatio changed (a resize, a zoom, another
// screen): every window fitted again. A new factor makes new canvases, which
// the library repaints whole.
void WebBackend::Refit() {
    const Window* game = Find(game_);
    if (game == nullptr) return;
    const PageFit fit = FitGame(game->desc);
    const bool newFactor = fit.k != fit_.k;
    fit_ = fit;
    for (auto& [id, window] : windows_) {
        if (newFactor) {
            Size(*window);
            InputEvent expose;
            expose.kind = InputKind::Expose;
            expose.window = id;
            pending_.push_back(expose);
        }
        kirpal_web_resize(id, window->surfaceWidth, window->surfaceHeight,
                          window->desc.clientWidth * fit_.cssPerPixel,
                          window->desc.clientHeight * fit_.cssPerPixel);
    }
    kirpal_web_layout();
    for (auto& [id, window] : windows_)
        if (IsBox(window->desc)) PlaceBox(*window);
}

void WebBackend::DeleteWindow(WindowId id) {
    const Window* window = Find(id);
    if (window == nullptr) return;
    if (focus_ == id) focus_ = window->desc.modalFor;
    if (game_ == id) game_ = kNoWindow;
    kirpal_web_delete_window(id);
    windows_.erase(id);
    kirpal_web_set_visible(kNoWindow, 0, focus_);
}

// Showing a window gives it the keys; hiding the one that has them gives
// them back to the window it is modal for.
void WebBackend::SetWindowVisible(WindowId id, bool visible) {
    Window* window = Find(id);
    if (window == nullptr) return;
    if (visible)
        focus_ = id;
    else if (focus_ == id)
        focus_ = window->desc.modalFor;
    kirpal_web_set_visible(id, visible ? 1 : 0, focus_);
    if (visible && window->desc.modalFor != kNoWindow) PlaceBox(*window);
}

void WebBackend::SetCaption(WindowId id, const std::string& caption) {
    Window* window = Find(id);
    if (window == nullptr) return;
    window->desc.caption = caption;
    kirpal_web_set_caption(id, caption.c_str());
}

void WebBackend::SetProgramIcon(const ResourceData& ico, const ResourceData&) {
    if (ico.data != nullptr && ico.size > 0)
        kirpal_web_set_icon(ico.data, static_cast<int>(ico.size));
}

}  // namespace vcl
