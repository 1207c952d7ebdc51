// The SDL backend's loop: the clock, and the wait for the next event or the
// deadline, which also wakes for the window system's housekeeping and a held
// pad direction's repeat.
#include <SDL.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "vcl/System.h"
#include "vcl/backend/sdl/SdlBackend.h"
#include "vcl/backend/sdl/SdlGamepad.h"
#include "vcl/backend/sdl/SdlInternal.h"
#include "vcl/backend/sdl/SdlWindowSystem.h"

namespace vcl {

Millis SdlBackend::Now() {
    return SDL_GetTicks64();
}

std::optional<InputEvent> SdlBackend::WaitEvent(std::optional<Millis> deadline) {
    // Peeking instead of SDL_PollEvent: a poll stops at the marker SDL
    // leaves where its last pump ended and can report nothing while events
    // wait behind it.
    auto take = [](SDL_Event* event) {
        return SDL_PeepEvents(event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1;
    };
    SDL_Event event;
    for (;;) {
        if (gamepads_ == nullptr && (presented_ || !deadline || *deadline > Now()))
            gamepads_ = std::make_unique<SdlGamepads>();
        if (pending_.empty() && gamepads_ != nullptr) {
            std::vector<InputEvent> repeats;
            gamepads_->Repeat(Now(), repeats);
            pending_.insert(pending_.end(), repeats.begin(), repeats.end());
        }
        if (!pending_.empty()) {
            const InputEvent next = pending_.front();
            pending_.pop_front();
            return next;
        }
        bool got = take(&event);
        if (!got) {
            SDL_PumpEvents();
            got = take(&event);
        }
        // With a pad present SDL has to look at it, which the display's
        // connection would never wake for: SDL's own wait polls it then.
        const bool pads =
            gamepads_ != nullptr && (gamepads_->Count() > 0 || SDL_NumJoysticks() > 0);
        if (!got && !windows_.empty() && !pads) {
            const DisplayWait waited =
                system_->WaitOnDisplay(windows_.begin()->second, deadline, Now());
            if (waited == DisplayWait::Passed) return std::nullopt;
            if (waited == DisplayWait::Woken) continue;
        }
        if (!got) {
            // The window system's housekeeping may end the wait early.
            std::optional<Millis> until = system_->HousekeepingDue(Now());
            if (!until || (deadline && *deadline < *until)) until = deadline;
            if (!WaitInSdl(until, &event, &got)) {
                if (until == deadline) return std::nullopt;
                system_->Housekeep(Now());
                continue;
            }
            if (!got) continue;
        }
        if (std::optional<InputEvent> input = Translate(event)) return input;
    }
}

// SDL's wait, which also polls the pads. A held pad direction wakes it for
// its next repeat, and only then: an idle program uses no processor time.
bool SdlBackend::WaitInSdl(std::optional<Millis> deadline, SDL_Event* event, bool* got) {
    std::optional<Millis> wake = deadline;
    if (const std::optional<Millis> repeat =
            gamepads_ ? gamepads_->NextRepeat() : std::optional<Millis>{})
        wake = wake ? std::min(*wake, *repeat) : *repeat;
    if (!wake) {
        // Blocks in the window system's own wait.
        if (SDL_WaitEvent(event) == 0) throw Exception(SdlError("Waiting for input failed"));
        *got = true;
        return true;
    }
    const Millis now = Now();
    if (deadline && now >= *deadline) return false;
    *got = false;
    if (now >= *wake) return true;  // a repeat is due
    const Millis left = std::min<Millis>(*wake - now, INT_MAX);
    // Nothing arrived in time: the caller checks the clock again, as the
    // wait may end a tick early.
    *got = SDL_WaitEventTimeout(event, static_cast<int>(left)) != 0;
    return true;
}

}  // namespace vcl
