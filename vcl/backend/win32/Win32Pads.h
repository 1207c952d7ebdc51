// Gamepads on Windows, through XInput, played as every backend's pads are
// (vcl/backend/PlayInput.h): the d-pad and the left stick are the arrows with
// a keyboard's repeat, A (south) turns and B (east) drops, and a box takes
// them as its answer.
//
// XInput reports nothing by itself: its pads are read while the program
// waits. So that a program without pads never wakes for them, only the
// slots that have a pad are read, at kPollInterval; the others are looked at
// when the program starts and for a while after the system says its devices
// changed (WM_DEVICECHANGE), not on a timer.
//
// Nothing here needs a window or keeps a clock: the backend hands in the
// time and the window that has the keyboard. Included by the backend and its
// tests; it does not include <windows.h>.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "vcl/backend/Backend.h"
#include "vcl/backend/PlayInput.h"

namespace vcl {

// Where the pads' states come from: XInput's slots, or a test's pads.
class PadReader {
public:
    static constexpr int kSlots = 4;  // XInput's XUSER_MAX_COUNT

    virtual ~PadReader() = default;
    // The state of the pad in `slot` (0 to kSlots - 1) into `state`; false
    // when no pad is connected there.
    virtual bool Read(int slot, PadModel::State& state) = 0;
};

// XInput's pads. XInputGetState is looked up at run time in xinput1_4.dll, or
// else xinput9_1_0.dll, both from the system's folder, so that the program
// imports only the system's own DLLs and starts where neither is there. Null
// then: there are no pads, and the keyboard plays as ever.
std::unique_ptr<PadReader> OpenXInput();

// An XInput pad's state (XINPUT_GAMEPAD's wButtons, sThumbLX, sThumbLY) as
// the model reads it.
PadModel::State XInputPadState(unsigned buttons, int thumbX, int thumbY);

// The pads read by polling, turned into keys by the shared model.
class PolledPads {
public:
    // A pad is read as often as the game's fastest tick comes.
    static constexpr Millis kPollInterval = 16;
    // After the system says its devices changed, every slot is looked at
    // this long: XInput may learn of a pad a little after the system does.
    static constexpr Millis kSettleTime = 2000;

    // Null: no pads, ever.
    explicit PolledPads(std::unique_ptr<PadReader> reader) : reader_(std::move(reader)) {}

    // The system's devices changed at `now` (one was plugged in or out).
    void DevicesChanged(Millis now);
    // Reads the pads when a read is due at `now` (or at once when not
    // `whenDue`) and appends their keys for `window` (see PadModel), then
    // the held key's repeat if one is due.
    void Poll(Millis now, WindowId window, std::vector<InputEvent>& out, bool whenDue = true);
    // When Poll next has work: the next read while a pad is connected or
    // the slots are being looked at, or the held key's repeat; nothing when
    // there is none, so that the wait can be as long as it likes.
    std::optional<Millis> NextWake() const;
    bool Due(Millis now) const {
        const std::optional<Millis> wake = NextWake();
        return wake && now >= *wake;
    }

private:
    // Whether reads go on: a pad is connected, or the slots are looked at.
    bool Looking() const { return connected_ != 0 || firstLook_ || nextRead_ <= lookUntil_; }
    void Read(Millis now, WindowId window, std::vector<InputEvent>& out);

    std::unique_ptr<PadReader> reader_;
    PadModel model_;
    unsigned connected_ = 0;  // a bit a slot
    bool firstLook_ = true;   // at start every slot is looked at once
    Millis lookUntil_ = 0;    // and after a change until then
    Millis nextRead_ = 0;
};

}  // namespace vcl
