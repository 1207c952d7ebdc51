// The web backend's gamepads: the Gamepad API's pads of the standard
// mapping, read by polling (the API announces pads coming and going, never
// a button), played by the shared model (vcl/backend/PlayInput.h) for the
// window that has the keys: the game, or the box over it.
#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>

#include <algorithm>
#include <array>
#include <set>
#include <utility>
#include <vector>

#include "vcl/backend/web/WebBackend.h"

// clang-format off
// Up to `max` pads into `out`, four numbers each (WebPage.js's readPads).
EM_JS(int, kirpal_web_read_pads, (int* out, int max), { return KirpalPage.readPads(out, max); });
// clang-format on

namespace vcl {

namespace {

// More than a browser reports at once (Chromium: 4).
constexpr int kMaxPads = 8;
// A frame's time: a press seen late by more than that would be felt.
constexpr Millis kPadPoll = 16;

}  // namespace

void WebBackend::PollPads(Millis now) {
    std::array<int, 4 * kMaxPads> raw{};
    const int count = std::min(kirpal_web_read_pads(raw.data(), kMaxPads), kMaxPads);
    std::vector<InputEvent> keys;
    std::set<int> seen;
    for (int i = 0; i < count; ++i) {
        const int* pad = &raw[4 * static_cast<std::size_t>(i)];
        PadModel::State state;
        for (int c = 0; c < kPadControls; ++c) state.pressed[c] = ((pad[1] >> c) & 1) != 0;
        state.stick = {pad[2], pad[3]};
        pads_.Poll(pad[0], state, focus_, now, keys);
        seen.insert(pad[0]);
    }
    for (int pad : padsSeen_)
        if (seen.count(pad) == 0) pads_.Gone(pad, focus_, keys);
    padsSeen_ = std::move(seen);
    lastPadPoll_ = now;
    pending_.insert(pending_.end(), keys.begin(), keys.end());
}

void WebBackend::ServePads(Millis now) {
    if (!padsSeen_.empty() && now - lastPadPoll_ >= kPadPoll) PollPads(now);
    std::vector<InputEvent> repeats;
    pads_.Repeat(now, repeats);
    pending_.insert(pending_.end(), repeats.begin(), repeats.end());
}

std::optional<Millis> WebBackend::PadsDue() const {
    std::optional<Millis> due = pads_.NextRepeat();
    if (!padsSeen_.empty())
        due = std::min(due.value_or(lastPadPoll_ + kPadPoll), lastPadPoll_ + kPadPoll);
    return due;
}

}  // namespace vcl
