// A backend without a window system, for tests: a virtual clock that jumps
// to the next due time instead of sleeping, a script of timed input, every
// window's pixels kept in memory, and message boxes recorded and answerable.
// It is part of the class library itself (vcl), which links no window system.
//
// Its files split by concern, as every backend's do:
//   HeadlessWindow.cpp        windows and their properties
//   HeadlessInput.cpp         the input script, as a test writes it
//   HeadlessLoop.cpp          the virtual clock, waiting, the script's events
//                             taken as they come due, and the loop of a box
//                             of its own
//   HeadlessPresent.cpp       framebuffer rectangles copied to the screen image
//   HeadlessMessageBoxes.cpp  boxes recorded, counted and answered; on
//                             request a box window of its own, as a window
//                             system with boxes of its own runs them
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "vcl/System.h"
#include "vcl/backend/Backend.h"

namespace vcl {

// Thrown when the loop would wait for ever: nothing scripted, no timer due.
// A LoopEscape, so the loop does not show it but lets it end the test.
struct HeadlessStall : LoopEscape {
    explicit HeadlessStall(std::string w) : what(std::move(w)) {}
    std::string what;
};

class HeadlessBackend : public Backend {
public:
    // Close requests always (a test sends them); drawing in place and boxes
    // of its own as a test sets lendPixels and ownBoxes.
    unsigned Capabilities() const override {
        return kCloseRequests | (lendPixels ? kDrawingInPlace : 0u) | (ownBoxes ? kOwnBoxes : 0u);
    }

    struct Window {
        WindowDesc desc;
        bool visible = false;
        bool alive = true;
        RawImage screen;    // what the window shows
        int presents = 0;   // calls of Present
        bool lent = false;  // the screen image is lent out to draw in
    };
    struct Box {
        WindowId window = kNoWindow;
        std::string caption, text;
        unsigned flags = 0;
        Millis shownAt = 0;
        bool open = false;
        bool own = false;  // run by the backend's own loop (ownBoxes)
    };

    // HeadlessWindow.cpp
    WindowId NewWindow(const WindowDesc& desc) override;
    void DeleteWindow(WindowId id) override;
    void SetWindowVisible(WindowId id, bool visible) override;
    void SetCaption(WindowId id, const std::string& caption) override;

    // HeadlessPresent.cpp
    void Present(WindowId id, const std::uint32_t* pixels, int width, int height, int pitch,
                 const std::vector<WinRect>& rects) override;
    // Lends the window's screen image to draw in, as a real window system
    // lends its surface, when lendPixels is set; tests of the library's
    // side of that set it. Off, the library draws in its own framebuffers
    // and only what it presents reaches the screen image.
    WindowPixels DrawingPixels(WindowId id, int width, int height) override;
    bool lendPixels = false;
    // Makes a window's lent pixels new, as a resize makes a real surface:
    // they hold junk, and the next DrawingPixels says they are fresh.
    void RenewPixels(WindowId id);

    // HeadlessLoop.cpp
    Millis Now() override { return now_; }
    std::optional<InputEvent> WaitEvent(std::optional<Millis> deadline) override;

    // Events as the script holds them.
    static InputEvent KeyEvent(WindowId window, VirtualKey key, unsigned shift = 0,
                               bool repeat = false);
    static InputEvent MouseEvent(InputKind kind, WindowId window, int x, int y);
    static InputEvent CloseEvent(WindowId window);

    // The script: an event delivered once the clock reaches the time.
    void At(Millis time, const InputEvent& event);
    void Post(const InputEvent& event) { At(now_, event); }
    void KeyDown(WindowId window, VirtualKey key, unsigned shift = 0, bool repeat = false);
    // A whole left click (move, press, release) at one moment.
    void ClickAt(Millis time, WindowId window, int x, int y);
    void Click(WindowId window, int x, int y) { ClickAt(now_, window, x, y); }
    void MouseMove(WindowId window, int x, int y);
    void MouseDown(WindowId window, int x, int y);
    void MouseUp(WindowId window, int x, int y);
    void Close(WindowId window);
    bool Pending() const { return !script_.empty(); }
    // The window that has the keyboard, as a window system with modal
    // dialogs keeps it: the window shown last; a hidden one's goes back to
    // the window it is modal for; a click on a window gives it the keyboard,
    // unless a shown window is modal for it, which keeps (or takes) it.
    // Scripted events name their window themselves; a test that presses
    // keys as a player does sends them here.
    WindowId Focused() const { return focus_; }

    // Virtual time that each Present takes, as painting on a screen does.
    void SetPresentCost(Millis cost) { presentCost_ = cost; }
    // Moves the clock forward without delivering anything.
    void Advance(Millis by) { now_ += by; }

    // HeadlessMessageBoxes.cpp
    // Message boxes, in the order they were shown.
    const std::vector<Box>& Boxes() const { return boxes_; }
    // Called as a box is shown; the test may answer it from here.
    std::function<void(const Box&)> OnBoxShown;
    // Presses Enter in the topmost open box (throws HeadlessStall if none).
    void AnswerBox();
    int OpenBoxes() const;
    // Runs message boxes itself (RunBox), as a window system whose boxes
    // are its own dialogs does, instead of leaving them to the library: a
    // box window of the backend's, recorded and answered as the library's
    // are (Enter, Space, Escape or its Close button; answering one that is
    // not the topmost does nothing), and a loop of its own that jumps the
    // clock to the next scripted event or due tick and calls RunLoopWork
    // on the way. Keys, clicks and close requests for other windows that
    // come due in that loop are dropped, as the window system keeps the
    // box's owner disabled; other events wait for the library's next
    // WaitEvent. Input that a handler's yield inside the loop takes through
    // WaitEvent is the library's to drop.
    bool ownBoxes = false;
    std::optional<int> RunBox(const BoxDesc& box) override;

    // The windows as a test looks at them, by id; gone ones stay listed.
    const Window& GetWindow(WindowId id) const {
        return windows_.at(static_cast<std::size_t>(id - 1));
    }
    int WindowCount() const { return static_cast<int>(windows_.size()); }
    // Times the loop really waited (the clock moved to a deadline or event).
    long Wakeups() const { return wakeups_; }

private:
    Window* Find(WindowId id);
    void RecordBox(WindowId id, const WindowDesc& desc);
    // Follows the box window's visibility; showing one calls OnBoxShown.
    void SetBoxOpen(WindowId id, bool open);
    // The next event that is due: a held one, else a scripted one less
    // those an own box takes (TakeBoxInput).
    std::optional<InputEvent> TakeDue();
    std::optional<InputEvent> TakeScripted();
    // A shown window modal for `id` (the innermost such), or `id` itself.
    WindowId ModalTop(WindowId id) const;
    // What an own box's loop does with the events that came due.
    void DropOrHoldDue();
    // The loop of the own box `id`, until it is answered or the loop ends.
    void RunOwnLoop(WindowId id);
    // `until`, or the next scripted event's time if that comes sooner.
    std::optional<Millis> SoonerScripted(std::optional<Millis> until) const;
    // Input for the backend's own boxes: the topmost takes its answers, the
    // others nothing. False when the event is no such input.
    bool TakeBoxInput(const InputEvent& event);
    // The backend's topmost open box window; none without one.
    WindowId TopOwnBox() const;
    std::vector<WindowId> openOwnBoxes_;  // innermost last
    std::vector<WindowId> answered_;      // own boxes answered, not yet closed
    std::deque<InputEvent> held_;         // kept for the library's WaitEvent
    std::vector<Window> windows_;
    std::vector<Box> boxes_;
    std::multimap<Millis, InputEvent> script_;
    WindowId focus_ = kNoWindow;
    Millis now_ = 1000;
    Millis presentCost_ = 0;
    long wakeups_ = 0;
};

}  // namespace vcl
