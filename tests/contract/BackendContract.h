// What every backend means by the seam (vcl/backend/Backend.h), as one suite
// of cases that each backend's test program instantiates with a harness of
// its own, which makes the backend and looks at and drives the window system
// behind it as a screen and a player would:
//
//     INSTANTIATE_TEST_SUITE_P(contract, BackendContract,
//                              testing::Values(contract::HarnessCase{"sdl", &MakeSdlHarness}),
//                              contract::CaseName);
//
// The cases are in tests/contract/BackendContract.cpp, which each such
// program compiles in (CMakeLists.txt).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "vcl/backend/Backend.h"

namespace vcl {
class TForm;
class TTimer;
}  // namespace vcl

namespace contract {

class Harness {
public:
    virtual ~Harness() = default;

    // The backend under test, made anew for each case; the harness keeps a
    // pointer to it for the calls below while it lives. Null, with the
    // reason in *why, when its window system is missing: the case skips
    // then, or fails in a strict build.
    virtual std::unique_ptr<vcl::Backend> Make(std::string* why) = 0;

    // A window as the window system shows it, asked of the window system
    // itself where there is one.
    virtual std::string Caption(vcl::WindowId id) = 0;
    virtual bool Shown(vcl::WindowId id) = 0;
    // Whether the window system still has the window (a destroyed one not).
    virtual bool Exists(vcl::WindowId id) = 0;
    // The pixels the window shows in a rectangle of its client area, as
    // 0xRRGGBB, row by row.
    virtual std::vector<std::uint32_t> ReadBack(vcl::WindowId id, const vcl::WinRect& rect) = 0;

    // The player presses a key with `window` in front (a window system with
    // a keyboard focus sends it wherever that is, so the case checks the
    // focus too), and lets it go.
    virtual void PressKey(vcl::WindowId window, vcl::VirtualKey key) = 0;
    virtual void ReleaseKey(vcl::WindowId window, vcl::VirtualKey key) = 0;
    // Presses a key and holds it down until the window system has repeated
    // it at least twice, then lets it go.
    virtual void HoldKey(vcl::WindowId window, vcl::VirtualKey key) = 0;
    // The frame's close button, as the window manager reports it.
    virtual void RequestClose(vcl::WindowId window) = 0;
    // The player clicks the left button at a point of the window's client
    // area, as a window system (and its window manager) takes a click.
    virtual void Click(vcl::WindowId window, int x, int y) = 0;

    // Whether a message box is open and modal for `owner` in the window
    // system.
    virtual bool BoxModalFor(vcl::WindowId owner) = 0;
    // The player answers the open message box (Enter), which the keys go
    // to wherever the window system has the keyboard.
    virtual void AnswerBox() = 0;
    // Whether the open message box modal for `owner` has the keyboard in
    // the window system.
    virtual bool BoxHasKeyboard(vcl::WindowId owner) = 0;
    // Why the window system cannot keep the keyboard in a box whose owner
    // the player clicked, nor hand it back (nothing when it can): the case
    // then checks only that the keys still reach the box.
    virtual std::optional<std::string> CannotKeepKeyboardInBox() const { return std::nullopt; }
    // Why the window system shows no other program a window's pixels, or
    // cannot be asked to close a window (nothing when it can): the cases
    // that need it skip, saying so.
    virtual std::optional<std::string> CannotReadBack() const { return std::nullopt; }
    virtual std::optional<std::string> CannotRequestClose() const { return std::nullopt; }
    // Whether the backend runs boxes itself (Backend::RunBox) instead of
    // the library drawing them.
    virtual bool RunsBoxes() const = 0;

    // How much later than its deadline WaitEvent may come back with
    // nothing, and how long input that waits may take to come out: the
    // window system's and the scheduler's delays. Zero on a virtual clock.
    virtual vcl::Millis Lateness() const = 0;
};

struct HarnessCase {
    const char* name;  // the instance's name in the test names
    std::unique_ptr<Harness> (*make)();
};

inline void PrintTo(const HarnessCase& c, std::ostream* os) {
    *os << c.name;
}

inline std::string CaseName(const testing::TestParamInfo<HarnessCase>& info) {
    return info.param.name;
}

}  // namespace contract

class BackendContract : public testing::TestWithParam<contract::HarnessCase> {
protected:
    BackendContract();
    ~BackendContract() override;
    void SetUp() override;
    void TearDown() override;

    // A window of that client size, shown, with what the window system sent
    // on its own about it (exposure, focus) taken.
    vcl::WindowId NewShown(int width, int height, const std::string& caption = "Кирпал");
    // Takes every event already waiting.
    void Drain();
    // The next key event (KeyDown or KeyUp), others passed over; nothing
    // when none comes within a few seconds.
    std::optional<vcl::InputEvent> NextKey();

    // For the cases that run the library's loop: a shown main window whose
    // keys are counted.
    void ShowMainForm();
    // A timer of the main window that ticks every `interval` while a box is
    // open, handing `onTick` the tick's number from 1. A box still open
    // after a few seconds is given up on (Terminate), and the case fails.
    vcl::TTimer* TickInBox(unsigned interval, std::function<void(int)> onTick);

    std::unique_ptr<contract::Harness> harness;
    vcl::Backend* backend = nullptr;  // owned by Application
    vcl::TForm* form = nullptr;
    vcl::WindowId owner = vcl::kNoWindow;
    int keys = 0, ticks = 0;

private:
    class Watchdog;
    std::unique_ptr<Watchdog> watchdog_;  // while the library's loop runs
};
