// The web backend's loop: the clock (performance.now()), and the wait for
// the next input or the deadline in an awaited promise, which hands the
// browser its turn.
#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>

#include "vcl/backend/web/WebBackend.h"

// clang-format off
// Suspends the program (ASYNCIFY) until input waits or ms pass; ms < 0:
// until input; 0: one turn of the page's event loop.
EM_ASYNC_JS(void, kirpal_web_wait, (double ms), { await KirpalPage.wait(ms); });
// clang-format on

namespace vcl {

Millis WebBackend::Now() {
    return static_cast<Millis>(emscripten_get_now());
}

std::optional<InputEvent> WebBackend::WaitEvent(std::optional<Millis> deadline) {
    // A loop that only polls (a handler's yields) still lets the page take
    // input and show the canvas once a frame's time.
    constexpr Millis kFrame = 16;
    for (;;) {
        if (std::optional<InputEvent> input = Take()) return input;
        const Millis now = Now();
        if (deadline && now >= *deadline) {
            if (now - lastYield_ < kFrame) return std::nullopt;
            lastYield_ = now;
            kirpal_web_wait(0);
            if (std::optional<InputEvent> input = Take()) return input;
            return std::nullopt;
        }
        kirpal_web_wait(deadline ? static_cast<double>(*deadline - now) : -1.0);
        lastYield_ = Now();
    }
}

}  // namespace vcl
