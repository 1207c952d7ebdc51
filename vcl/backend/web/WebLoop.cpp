// The web backend's loop: the clock (performance.now()), and the wait for
// the next input or the deadline in an awaited promise, which hands the
// browser its turn. While a gamepad is connected the wait also wakes to poll
// it, and for a held direction's repeat; without one it wakes for nothing
// but the page's input and the deadline.
#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>

#include <algorithm>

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
        ServePads(Now());
        if (std::optional<InputEvent> input = Take()) return input;
        const Millis now = Now();
        if (deadline && now >= *deadline) {
            if (now - lastYield_ < kFrame) return std::nullopt;
            lastYield_ = now;
            kirpal_web_wait(0);
            ServePads(Now());
            if (std::optional<InputEvent> input = Take()) return input;
            return std::nullopt;
        }
        std::optional<Millis> wake = deadline;
        if (const std::optional<Millis> pads = PadsDue())
            wake = std::min(wake.value_or(*pads), *pads);
        kirpal_web_wait(wake ? static_cast<double>(*wake > now ? *wake - now : 0) : -1.0);
        lastYield_ = Now();
    }
}

}  // namespace vcl
