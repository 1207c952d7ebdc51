// The seam between the class library and a window system. The library's
// message loop calls these operations; nothing else in the program talks to a
// window system. Each backend is a folder of vcl/backend/ and drives one
// window system; the headless one, built into the library, runs the whole
// program in memory on a virtual clock for tests. The program installs one
// with Application->SetBackend before anything asks for windows.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vcl/Keys.h"
#include "vcl/RawImage.h"
#include "vcl/Resources.h"

namespace vcl {

using WindowId = int;
constexpr WindowId kNoWindow = 0;

// Milliseconds on the backend's clock (real or virtual).
using Millis = std::uint64_t;

struct WinRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool Empty() const { return right <= left || bottom <= top; }
};

// Where a frame of width x height whose designed top-left corner is (*left,
// *top) goes in a work area: where designed when it fits there whole, else
// moved just enough to be wholly inside; a frame larger than the area keeps
// its top-left corner in the area's, so the title bar and the controls'
// corner stay in sight.
inline void FitFrame(const WinRect& area, int width, int height, int* left, int* top) {
    auto fit = [](int at, int size, int first, int end) {
        if (at + size > end) at = end - size;
        return at < first ? first : at;
    };
    *left = fit(*left, width, area.left, area.right);
    *top = fit(*top, height, area.top, area.bottom);
}

// What a top-level window looks like to the window system.
struct WindowDesc {
    std::string caption;  // UTF-8
    // Screen position of the frame. A real window system keeps the whole
    // frame in the work area (FitFrame).
    int left = 0, top = 0;
    int clientWidth = 0, clientHeight = 0;
    bool resizable = false;
    bool minimizable = true;
    bool maximizable = false;
    bool centerOnOwner = false;      // place over modalFor instead of left/top
    WindowId modalFor = kNoWindow;   // the owner this window is modal for
    const RawImage* icon = nullptr;  // may be null

    // A message box: a dialog of its owner, kept out of the task bar, fixed
    // in size. The rest is there so that a headless test can read what was
    // asked.
    bool isMessageBox = false;
    std::string boxText;
    unsigned boxFlags = 0;
};

enum class InputKind {
    KeyDown,     // key, shift, repeat
    KeyUp,       // key, shift
    MouseMove,   // x, y
    MouseDown,   // x, y, button, shift
    MouseUp,     // x, y, button, shift
    MouseLeave,  // the pointer left the window
    Close,       // the frame's close button, Alt+F4 or the window manager
    Resize,      // x, y: the new client size
    Expose,      // the window system lost the window's pixels: repaint all
    Quit,        // the window system went away: end the program
};

enum class MouseButton { Left, Right, Middle };

// The game controller's face button that made a key event, if one did: a
// message box takes it as its answer, other windows take the key.
enum class PadButton { None, South, East };

// A window's own pixels that the library may draw in directly (Backend::
// DrawingPixels), so that presenting them copies nothing.
struct WindowPixels {
    std::uint32_t* pixels = nullptr;  // 0xAARRGGBB; null when there are none
    int pitch = 0;                    // in pixels
    bool fresh = false;               // new: nothing drawn in them yet
};

struct InputEvent {
    InputKind kind = InputKind::KeyDown;
    WindowId window = kNoWindow;
    int x = 0, y = 0;     // client coordinates, or the new size
    VirtualKey key = 0;   // VK_* (vcl/Keys.h)
    unsigned shift = 0;   // ShiftBits (vcl/Keys.h)
    bool repeat = false;  // key auto-repeat
    MouseButton button = MouseButton::Left;
    PadButton pad = PadButton::None;  // with KeyDown and KeyUp
    // With the mouse kinds: a finger, not a mouse (the library turns its
    // gestures into keys, or a tap on a control that takes clicks into a
    // click).
    bool touch = false;
};

// The library's loop work as a backend that runs a loop of its own sees it
// (Backend::RunLoopWork).
struct DueWork {
    // When the next timer falls due; none while no timer runs. The backend
    // calls the work again then, or sooner.
    std::optional<Millis> next;
    // The program is ending (Terminate was called): a box the backend runs
    // closes now, as the library's own box does.
    bool ended = false;
};

// A message box the window system shows as its own dialog (Backend::RunBox).
struct BoxDesc {
    std::string caption, text;   // UTF-8
    unsigned flags = 0;          // MB_* (vcl/Forms.h)
    WindowId owner = kNoWindow;  // the window it is modal for
};

// What a backend can do beyond what every backend does, one bit each of
// Backend::Capabilities. A backend lists its own in one place, at the top of
// its header; the library and the contract suite ask (Backend::Can), and a
// backend says why it lacks one (Backend::WhyNot).
enum Capability : unsigned {
    // The player can ask a window to close (InputKind::Close): a frame's
    // close button, a window manager's command.
    kCloseRequests = 1u << 0,
    // Message boxes of the window system's own (RunBox).
    kOwnBoxes = 1u << 1,
    // A window's own pixels to draw in (DrawingPixels).
    kDrawingInPlace = 1u << 2,
    // A title bar that can be measured for a caption (TitleBarWidth).
    kTitleBarWidth = 1u << 3,
};
// The capability's name in a sentence ("close requests").
const char* CapabilityName(Capability what);

class Backend {
public:
    virtual ~Backend() = default;

    // The capabilities, as the backend's header lists them; a backend that
    // learns some only from its window system answers once it is open.
    virtual unsigned Capabilities() const = 0;
    bool Can(Capability what) const { return (Capabilities() & what) != 0; }
    // Why the backend cannot do `what`, in one line; empty when it can. By
    // default only that it cannot.
    virtual std::string WhyNot(Capability what) const;

    // Creates a hidden top-level window; throws the library's Exception when
    // the window system refuses.
    virtual WindowId NewWindow(const WindowDesc& desc) = 0;
    // Destroys a window; unknown ids are ignored.
    virtual void DeleteWindow(WindowId id) = 0;
    // Shows or hides a window. Showing a window gives it the keyboard focus;
    // hiding one that has it gives it back to the window it is modal for.
    virtual void SetWindowVisible(WindowId id, bool visible) = 0;
    virtual void SetCaption(WindowId id, const std::string& caption) = 0;
    // Copies the given rectangles of a client-sized framebuffer
    // (0xAARRGGBB, pitch in pixels) to the screen.
    virtual void Present(WindowId id, const std::uint32_t* pixels, int width, int height, int pitch,
                         const std::vector<WinRect>& rects) = 0;
    // The window's own client-sized pixels to draw in before Present, which
    // still names the rectangles to show and is handed these very pixels.
    // They stay valid until the next call for the window; the form asks
    // before each paint. None when the window system keeps none of this
    // size in the framebuffer's layout (the default): the library then
    // draws in a framebuffer of its own.
    virtual WindowPixels DrawingPixels(WindowId, int /*width*/, int /*height*/) { return {}; }
    // The clock in milliseconds; only differences matter.
    virtual Millis Now() = 0;
    // Returns the next input event. Waits while none is there until the
    // deadline passes (returns nothing then); a deadline at or before Now()
    // only polls; no deadline waits for input alone.
    virtual std::optional<InputEvent> WaitEvent(std::optional<Millis> deadline) = 0;

    // A message box of the window system's own, modal for its owner: shows
    // it and runs the window system's modal loop until the player answers,
    // calling RunLoopWork from inside that loop whenever work falls due
    // (DueWork::next) or a window asks to be painted, and closing the box
    // when DueWork::ended says so. Returns the button (IDOK ...). Keys and
    // clicks for the owner go nowhere meanwhile, as the window system keeps
    // the owner disabled. Nothing (the default): the window system has no
    // boxes of its own, and the library draws one in a window and runs its
    // own nested loop.
    virtual std::optional<int> RunBox(const BoxDesc& /*box*/) { return std::nullopt; }

    // The narrowest client width, in designed pixels, at which the window
    // system's title bar shows `caption` whole; it is `captionWidth` pixels
    // wide in the library's caption font (MessageBoxCaptionFont,
    // vcl/Dialogs.h). Nothing (the default): the window system cannot say,
    // and the library assumes a window manager's (vcl/Dialogs.h).
    virtual std::optional<int> TitleBarWidth(const std::string& /*caption*/,
                                             int /*captionWidth*/) const {
        return std::nullopt;
    }

    // The program's icon as it is built in, given once before the first
    // window: `ico`, an icon file (MAINICON), and `sizes`, its larger sizes
    // drawn for each, as a list in X11's _NET_WM_ICON layout (WINDOWICONS);
    // either may be empty. A backend keeps what its window system shows
    // beside each window's own icon (a desktop's task bar, a page's tab);
    // the default keeps nothing. Throws EInvalidGraphic for data it cannot
    // read.
    virtual void SetProgramIcon(const ResourceData& /*ico*/, const ResourceData& /*sizes*/) {}

    // Runs the library's due timer ticks and pending paints, and nothing
    // else: no input is taken or dispatched. A backend calls it from inside
    // a loop of the window system's own that keeps the library's loop from
    // running: RunBox's, or one the window system runs while the player
    // moves or sizes a window. The library hands the work in as it installs
    // the backend (SetLoopWork); without it nothing runs.
    DueWork RunLoopWork() { return loopWork_ ? loopWork_() : DueWork{}; }
    void SetLoopWork(std::function<DueWork()> work) { loopWork_ = std::move(work); }

private:
    std::function<DueWork()> loopWork_;
};

// The backend of this build's program, on the platform's window system.
// Each backend's folder defines it in a file of its own (<Name>Program.cpp),
// and the build links the program with the one backend it chose. Throws the
// library's Exception, whose one line names what failed, when the window
// system cannot be reached.
std::unique_ptr<Backend> OpenProgramBackend();

}  // namespace vcl
