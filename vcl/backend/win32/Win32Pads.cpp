// Gamepads through XInput, read by polling (Win32Pads.h).
// clang-format off
#include <windows.h>
#include <xinput.h>
// clang-format on

#include "vcl/backend/win32/Win32Pads.h"

#include <algorithm>

namespace vcl {

namespace {

using GetStateFn = DWORD(WINAPI*)(DWORD, XINPUT_STATE*);

// Found once for the program's life: the DLL stays loaded, as the system's
// own DLLs do.
GetStateFn FindGetState() {
    // Only from the system's folder: a DLL of that name beside the program
    // is not the system's.
    for (const wchar_t* name : {L"xinput1_4.dll", L"xinput9_1_0.dll"}) {
        HMODULE module = LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (module == nullptr) continue;
        if (FARPROC found = GetProcAddress(module, "XInputGetState"))
            return reinterpret_cast<GetStateFn>(reinterpret_cast<void*>(found));
        FreeLibrary(module);
    }
    return nullptr;
}

class XInputReader : public PadReader {
public:
    explicit XInputReader(GetStateFn getState) : getState_(getState) {}
    bool Read(int slot, PadModel::State& state) override {
        XINPUT_STATE raw{};
        if (getState_(static_cast<DWORD>(slot), &raw) != ERROR_SUCCESS) return false;
        state = XInputPadState(raw.Gamepad.wButtons, raw.Gamepad.sThumbLX, raw.Gamepad.sThumbLY);
        return true;
    }

private:
    GetStateFn getState_;
};

}  // namespace

std::unique_ptr<PadReader> OpenXInput() {
    static const GetStateFn getState = FindGetState();
    if (getState == nullptr) return nullptr;
    return std::make_unique<XInputReader>(getState);
}

PadModel::State XInputPadState(unsigned buttons, int thumbX, int thumbY) {
    PadModel::State state;
    auto control = [&](PadControl c, unsigned bit) {
        state.pressed[static_cast<int>(c)] = (buttons & bit) != 0;
    };
    control(PadControl::Left, XINPUT_GAMEPAD_DPAD_LEFT);
    control(PadControl::Right, XINPUT_GAMEPAD_DPAD_RIGHT);
    control(PadControl::Up, XINPUT_GAMEPAD_DPAD_UP);
    control(PadControl::Down, XINPUT_GAMEPAD_DPAD_DOWN);
    control(PadControl::South, XINPUT_GAMEPAD_A);
    control(PadControl::East, XINPUT_GAMEPAD_B);
    state.stick[0] = thumbX;
    // XInput's stick is up-positive, the model's down-positive; -32768 has
    // no opposite in the model's range.
    state.stick[1] = std::min(-thumbY, 32767);
    return state;
}

void PolledPads::DevicesChanged(Millis now) {
    lookUntil_ = now + kSettleTime;
    nextRead_ = std::min(nextRead_, now);
}

void PolledPads::Poll(Millis now, WindowId window, std::vector<InputEvent>& out, bool whenDue) {
    if (!reader_) return;
    if (Looking() && (!whenDue || now >= nextRead_)) Read(now, window, out);
    model_.Repeat(now, out);
}

void PolledPads::Read(Millis now, WindowId window, std::vector<InputEvent>& out) {
    // Slots without a pad are read only while they are looked at: XInput
    // takes long to find out that nothing is there.
    const bool everySlot = firstLook_ || now <= lookUntil_;
    firstLook_ = false;
    for (int slot = 0; slot < PadReader::kSlots; ++slot) {
        const unsigned bit = 1u << slot;
        if (!everySlot && (connected_ & bit) == 0) continue;
        PadModel::State state;
        if (reader_->Read(slot, state)) {
            connected_ |= bit;
            model_.Poll(slot, state, window, now, out);
        } else if ((connected_ & bit) != 0) {
            connected_ &= ~bit;
            model_.Gone(slot, window, out);
        }
    }
    nextRead_ = now + kPollInterval;
}

std::optional<Millis> PolledPads::NextWake() const {
    if (!reader_) return std::nullopt;
    std::optional<Millis> wake = model_.NextRepeat();
    if (Looking()) wake = wake ? std::min(*wake, nextRead_) : nextRead_;
    return wake;
}

}  // namespace vcl
