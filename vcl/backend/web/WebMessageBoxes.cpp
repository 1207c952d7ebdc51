// The web backend's message boxes: the library draws them in windows of
// their own (RunBox keeps its default), which the page shows as dialogs
// centred over their owner; the page's own alert would stop the timers.
#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>

#include "vcl/backend/web/WebBackend.h"

// clang-format off
EM_JS(void, kirpal_web_place_box, (int id), { KirpalPage.placeBox(id); });
// clang-format on

namespace vcl {

void WebBackend::PlaceBox(const Window& box) {
    kirpal_web_place_box(box.id);
}

}  // namespace vcl
