// The SDL backend's input: waiting, the window system's events, keys, the
// mouse and window events translated exactly (fed through SDL's queue), and
// gamepads reaching the focused window.
#include "vcl/backend/sdl/tests/SdlBackendFixture.h"

namespace sdltest {
namespace {

TEST_F(SdlBackendTest, WaitEventReturnsNothingOnceTheDeadlinePasses) {
    CreateAt(0, 0, 40, 40);
    Drain();
    // Thirty milliseconds is long enough for the wait to be a real one, not a poll.
    const vcl::Millis deadline = backend_->Now() + 30;
    // Events the window system still has to deliver are taken and thrown away, so that the loop
    // ends on an empty result and not on a late event. An empty result before the deadline would
    // fail the check below.
    while (backend_->WaitEvent(deadline)) {
    }
    EXPECT_GE(backend_->Now(), deadline);
    // A deadline already passed only polls.
    EXPECT_FALSE(backend_->WaitEvent(0));
}

TEST_F(SdlBackendTest, WindowSystemInputReachesTheWindow) {
    WindowId id = CreateAt(30, 30, 100, 80);
    backend_->SetWindowVisible(id, true);
    Drain();
    XWindow x = X(id);

    // The key is sent through the X server itself, so this covers the whole way from the server
    // through SDL to the backend, which events pushed into SDL's queue would skip.
    XEvent key{};
    key.xkey.type = KeyPress;
    key.xkey.display = x.display;
    key.xkey.window = x.window;
    key.xkey.root = DefaultRootWindow(x.display);
    key.xkey.same_screen = True;
    // Keycodes differ from one X server's keyboard map to another, so the code for the Left key is
    // looked up here and not written as a number.
    key.xkey.keycode = XKeysymToKeycode(x.display, XK_Left);
    XSendEvent(x.display, x.window, True, KeyPressMask, &key);
    // XSendEvent may sit in Xlib's output buffer. XSync flushes it and waits for the server to
    // process it, so that the key is on its way before the test waits for it.
    XSync(x.display, False);
    std::optional<InputEvent> down = NextOf(InputKind::KeyDown);
    ASSERT_TRUE(down);
    EXPECT_EQ(down->window, id);
    EXPECT_EQ(down->key, 37);

    // What a window manager sends for the frame's close button.
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = x.window;
    close.xclient.message_type = XInternAtom(x.display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    // Xlib takes client message data of format 32 as an array of long, whatever the size of a
    // long, hence the cast of the atom.
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(x.display, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server sends the message to the client that created the window,
    // whatever events that client selected. The key above needs KeyPressMask instead.
    XSendEvent(x.display, x.window, False, NoEventMask, &close);
    XSync(x.display, False);
    std::optional<InputEvent> closed = NextOf(InputKind::Close);
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->window, id);
}

// Input translation, fed through SDL's queue so that every case is exact.
class SdlInputTest : public SdlBackendTest {
protected:
    // The base SetUp can skip or fail, but that returns from the base method alone, so the state
    // is checked before the backend is used. Two windows let a test see that an event's window
    // comes from the event itself. The final drain takes away what creating them caused, which
    // Next() would otherwise return ahead of the pushed events.
    void SetUp() override {
        SdlBackendTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        window_ = CreateAt(0, 0, 100, 100);
        other_ = CreateAt(0, 0, 100, 100);
        Drain();
    }
    // GoogleTest runs TearDown after a skipped or failed SetUp too, so the backend may be null
    // here. SDL's modifier state is global and would leak into later tests if a test that set it
    // left it so.
    void TearDown() override {
        if (backend_) SDL_SetModState(KMOD_NONE);
        SdlBackendTest::TearDown();
    }

    // SDL_PushEvent returns 1 when the event is queued, 0 when a filter drops it and a negative
    // number on an error, so the check is for exactly 1. SDL copies the event, so the parameter
    // may go out of scope.
    void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }

    // A window of 0 stands for window_. The modifiers travel inside the event, so key tests need
    // not touch SDL's global modifier state.
    SDL_Event Key(Uint32 type, SDL_Scancode scancode, SDL_Keycode sym, Uint16 mod = KMOD_NONE,
                  bool repeat = false, WindowId window = 0) {
        SDL_Event e{};
        e.key.type = type;
        // The backend's window ids and SDL's are different numbers, and an SDL event must carry
        // SDL's.
        e.key.windowID = SdlId(window ? window : window_);
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = repeat;
        e.key.keysym.scancode = scancode;
        e.key.keysym.sym = sym;
        e.key.keysym.mod = mod;
        return e;
    }

    // SDL's mouse button events have no field for modifiers. A test that wants Ctrl or Shift held
    // must set SDL's global state with SDL_SetModState first.
    SDL_Event Button(Uint32 type, Uint8 button, int x, int y) {
        SDL_Event e{};
        e.button.type = type;
        e.button.windowID = SdlId(window_);
        e.button.button = button;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = x;
        e.button.y = y;
        return e;
    }

    // A window of 0 gives the event an SDL id that is meant to match no window, for events that
    // arrive after their window is gone. For a size change data1 is the width and data2 the
    // height.
    SDL_Event WindowEvent(Uint8 what, WindowId window, int data1 = 0, int data2 = 0) {
        SDL_Event e{};
        e.window.type = SDL_WINDOWEVENT;
        e.window.windowID = window == 0 ? 9999 : SdlId(window);
        e.window.event = what;
        e.window.data1 = data1;
        e.window.data2 = data2;
        return e;
    }

    // Pushed events come out before anything the window system adds later.
    InputEvent Next() {
        // The deadline is the present moment, so this polls: a missing event fails the test at
        // once and cannot hang it.
        std::optional<InputEvent> event = backend_->WaitEvent(backend_->Now());
        if (!event) {
            // A fatal assertion cannot be used in a function that returns a value. The caller goes
            // on with a default event, and its own checks then fail as well.
            ADD_FAILURE() << "no event";
            return {};
        }
        return *event;
    }

    // The events before a marker key are dropped; the marker comes next.
    void ExpectDropped(const std::vector<SDL_Event>& events) {
        for (const SDL_Event& e : events) Push(e);
        Push(Key(SDL_KEYDOWN, SDL_SCANCODE_F12, SDLK_F12));
        // The queue is first in, first out, so one read is enough: were one of the events let
        // through, it would come out here in the marker's place. F12 is 123, eleven after F1's
        // 112.
        InputEvent next = Next();
        EXPECT_EQ(next.kind, InputKind::KeyDown);
        EXPECT_EQ(next.key, 123) << "an event that should have been dropped came through";
    }

    WindowId window_ = 0, other_ = 0;
};

// The codes are written as the system numbers them, not as VK_* names, so
// that a wrong number in vcl/Keys.h shows here too.
TEST_F(SdlInputTest, KeysBecomeWindowsVirtualKeys) {
    struct Case {
        SDL_Scancode scancode;
        SDL_Keycode sym;
        Uint16 mod;
        std::uint16_t vk;
        unsigned shift;
    } cases[] = {
        {SDL_SCANCODE_LEFT, SDLK_LEFT, 0, 37, 0},
        {SDL_SCANCODE_UP, SDLK_UP, 0, 38, 0},
        {SDL_SCANCODE_RIGHT, SDLK_RIGHT, 0, 39, 0},
        {SDL_SCANCODE_DOWN, SDLK_DOWN, 0, 40, 0},
        {SDL_SCANCODE_RETURN, SDLK_RETURN, 0, 13, 0},
        {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, 0, 13, 0},
        {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 0, 27, 0},
        {SDL_SCANCODE_SPACE, SDLK_SPACE, 0, 32, 0},
        {SDL_SCANCODE_TAB, SDLK_TAB, KMOD_LSHIFT, 9, vcl::kShift},
        {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, 0, 8, 0},
        {SDL_SCANCODE_A, SDLK_a, 0, 'A', 0},
        {SDL_SCANCODE_Z, SDLK_z, KMOD_RCTRL, 'Z', vcl::kCtrl},
        {SDL_SCANCODE_P, SDLK_p, KMOD_LALT | KMOD_LSHIFT, 'P', vcl::kAlt | vcl::kShift},
        {SDL_SCANCODE_0, SDLK_0, 0, '0', 0},
        {SDL_SCANCODE_1, SDLK_1, 0, '1', 0},
        {SDL_SCANCODE_9, SDLK_9, 0, '9', 0},
        {SDL_SCANCODE_F1, SDLK_F1, 0, 112, 0},
        {SDL_SCANCODE_F2, SDLK_F2, 0, 113, 0},
        {SDL_SCANCODE_F4, SDLK_F4, KMOD_LCTRL, 115, vcl::kCtrl},
        {SDL_SCANCODE_F12, SDLK_F12, 0, 123, 0},
        {SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT, 16, vcl::kShift},
        {SDL_SCANCODE_RCTRL, SDLK_RCTRL, KMOD_RCTRL, 17, vcl::kCtrl},
        {SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LALT, 18, vcl::kAlt},
        {SDL_SCANCODE_HOME, SDLK_HOME, 0, 36, 0},
        {SDL_SCANCODE_END, SDLK_END, 0, 35, 0},
        {SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, 0, 33, 0},
        {SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, 0, 34, 0},
        {SDL_SCANCODE_INSERT, SDLK_INSERT, 0, 45, 0},
        {SDL_SCANCODE_DELETE, SDLK_DELETE, 0, 46, 0},
        // Letters follow a Latin layout, and the key's place under another.
        {SDL_SCANCODE_Q, SDLK_a, 0, 'A', 0},       // AZERTY
        {SDL_SCANCODE_A, 0x444, 0, 'A', 0},        // Russian: ф
        {SDL_SCANCODE_2, 0xE9, 0, '2', 0},         // AZERTY: é
        {SDL_SCANCODE_KP_4, SDLK_KP_4, 0, 37, 0},  // keypad, Num Lock off
        {SDL_SCANCODE_KP_8, SDLK_KP_8, 0, 38, 0},
        {SDL_SCANCODE_KP_4, SDLK_KP_4, KMOD_NUM, 100, 0},  // Num Lock on
        {SDL_SCANCODE_KP_0, SDLK_KP_0, KMOD_NUM, 96, 0},
    };
    // Each case goes through as a press and a release, and both must carry the same key and
    // modifiers. The keypad's 4 shows the choice by Num Lock: without KMOD_NUM it is the Left
    // arrow, 37, and with it the digit's own code, 96 + 4 = 100.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << SDL_GetScancodeName(c.scancode) << " sym " << c.sym << " mod " << c.mod);
        Push(Key(SDL_KEYDOWN, c.scancode, c.sym, c.mod));
        Push(Key(SDL_KEYUP, c.scancode, c.sym, c.mod));
        // The two initializers run from left to right, so the first event read is the press.
        InputEvent down = Next(), up = Next();
        EXPECT_EQ(down.kind, InputKind::KeyDown);
        EXPECT_EQ(up.kind, InputKind::KeyUp);
        for (const InputEvent& e : {down, up}) {
            EXPECT_EQ(e.window, window_);
            EXPECT_EQ(e.key, c.vk);
            EXPECT_EQ(e.shift, c.shift);
            EXPECT_FALSE(e.repeat);
        }
    }

    // The repeat flag and the window are both taken from the event: other_ is named here, where
    // the cases above used window_.
    Push(Key(SDL_KEYDOWN, SDL_SCANCODE_DOWN, SDLK_DOWN, 0, true, other_));
    InputEvent repeated = Next();
    EXPECT_TRUE(repeated.repeat);
    EXPECT_EQ(repeated.window, other_);

    // Keys the library has no code for, and keys of a window that is gone.
    ExpectDropped({Key(SDL_KEYDOWN, SDL_SCANCODE_F13, SDLK_F13),
                   Key(SDL_KEYDOWN, SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK),
                   Key(SDL_KEYDOWN, SDL_SCANCODE_MINUS, SDLK_MINUS),
                   Key(SDL_KEYUP, SDL_SCANCODE_UNKNOWN, SDLK_UNKNOWN)});
    // The event is built while other_ still exists, because its SDL id is looked up from the live
    // window. Pushed after the deletion, it names a window the backend no longer has.
    SDL_Event toGone = Key(SDL_KEYDOWN, SDL_SCANCODE_LEFT, SDLK_LEFT, 0, false, other_);
    backend_->DeleteWindow(other_);
    ExpectDropped({toGone});
}

TEST_F(SdlInputTest, AltF4ClosesTheFocusedWindowOnce) {
    // The press arrives as a Close in place of a KeyDown. Ctrl+F4, by contrast, stays an ordinary
    // key, 115, in the table of the test above.
    Push(Key(SDL_KEYDOWN, SDL_SCANCODE_F4, SDLK_F4, KMOD_LALT, false, other_));
    InputEvent close = Next();
    EXPECT_EQ(close.kind, InputKind::Close);
    EXPECT_EQ(close.window, other_);
    // Holding the keys or letting them go does not close anything more.
    ExpectDropped({Key(SDL_KEYDOWN, SDL_SCANCODE_F4, SDLK_F4, KMOD_RALT, true, other_),
                   Key(SDL_KEYUP, SDL_SCANCODE_F4, SDLK_F4, KMOD_LALT, false, other_)});
}

TEST_F(SdlInputTest, MouseReportsPositionButtonAndHeldButtons) {
    // Pushing a key event does not change SDL's modifier state, so Ctrl is set directly. It stays
    // held for the whole sequence, and each expected value below includes kCtrl.
    SDL_SetModState(KMOD_LCTRL);
    Push(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 20));
    Push(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 11, 21));
    SDL_Event move{};
    move.motion.type = SDL_MOUSEMOTION;
    move.motion.windowID = SdlId(window_);
    move.motion.x = 30;
    move.motion.y = 40;
    // A motion event carries the mask of held buttons, while a button event names just the one
    // that changed. For those the held set has to be built from the presses and releases before
    // it.
    move.motion.state = SDL_BUTTON_LMASK | SDL_BUTTON_RMASK;
    Push(move);
    Push(Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 31, 41));
    Push(Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 32, 42));
    Push(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 5, 6));

    // The held buttons are those after the event: a press counts its own button and a release does
    // not. So the second press gives Left and Right, releasing Left leaves Right, and releasing
    // Right leaves Ctrl alone.
    struct Want {
        InputKind kind;
        int x, y;
        vcl::MouseButton button;
        unsigned shift;
    } wants[] = {
        {InputKind::MouseDown, 10, 20, vcl::MouseButton::Left, vcl::kCtrl | vcl::kLeftButton},
        {InputKind::MouseDown, 11, 21, vcl::MouseButton::Right,
         vcl::kCtrl | vcl::kLeftButton | vcl::kRightButton},
        {InputKind::MouseMove, 30, 40, vcl::MouseButton::Left,
         vcl::kCtrl | vcl::kLeftButton | vcl::kRightButton},
        {InputKind::MouseUp, 31, 41, vcl::MouseButton::Left, vcl::kCtrl | vcl::kRightButton},
        {InputKind::MouseUp, 32, 42, vcl::MouseButton::Right, vcl::kCtrl},
        {InputKind::MouseDown, 5, 6, vcl::MouseButton::Middle, vcl::kCtrl | vcl::kMiddleButton},
    };
    for (const Want& want : wants) {
        // The x positions differ from row to row, so x is enough to name the failing one.
        SCOPED_TRACE(want.x);
        InputEvent e = Next();
        EXPECT_EQ(e.kind, want.kind);
        EXPECT_EQ(e.window, window_);
        EXPECT_EQ(e.x, want.x);
        EXPECT_EQ(e.y, want.y);
        // A move has no button of its own; the Left in its row is a filler and is not compared.
        if (want.kind != InputKind::MouseMove) {
            EXPECT_EQ(e.button, want.button);
        }
        EXPECT_EQ(e.shift, want.shift);
    }
    // Side buttons mean nothing to the library.
    ExpectDropped({Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1, 1, 1)});
}

// A touch screen's finger comes as the mouse, marked as a finger's, so that
// the library plays its gestures; the mouse's own events are not.
TEST_F(SdlInputTest, AFingerOnATouchScreenIsMarkedAsOne) {
    for (const bool finger : {false, true}) {
        SCOPED_TRACE(finger ? "a finger" : "the mouse");
        // SDL gives the mouse events it makes from touches the device id SDL_TOUCH_MOUSEID. That
        // id is the one difference between the two rounds.
        const Uint32 which = finger ? SDL_TOUCH_MOUSEID : 0;
        SDL_Event down = Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 20);
        down.button.which = which;
        SDL_Event move{};
        move.motion.type = SDL_MOUSEMOTION;
        move.motion.windowID = SdlId(window_);
        move.motion.which = which;
        move.motion.x = 40;
        move.motion.y = 20;
        move.motion.state = SDL_BUTTON_LMASK;
        SDL_Event up = Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 40, 20);
        up.button.which = which;
        for (const SDL_Event& e : {down, move, up}) Push(e);
        for (InputKind kind : {InputKind::MouseDown, InputKind::MouseMove, InputKind::MouseUp}) {
            const InputEvent e = Next();
            EXPECT_EQ(e.kind, kind);
            EXPECT_EQ(e.touch, finger);
        }
    }
}

TEST_F(SdlInputTest, WindowEventsBecomeTheLibrarysEvents) {
    Push(WindowEvent(SDL_WINDOWEVENT_CLOSE, other_));
    Push(WindowEvent(SDL_WINDOWEVENT_LEAVE, window_));
    Push(WindowEvent(SDL_WINDOWEVENT_EXPOSED, window_));
    Push(WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, window_, 321, 123));
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    Push(quit);
    // The new size arrives in x and y, so 321 by 123 must come out in that order. Quit belongs to
    // no window and carries kNoWindow.
    struct Want {
        InputKind kind;
        WindowId window;
        int x, y;
    } wants[] = {{InputKind::Close, other_, 0, 0},
                 {InputKind::MouseLeave, window_, 0, 0},
                 {InputKind::Expose, window_, 0, 0},
                 {InputKind::Resize, window_, 321, 123},
                 {InputKind::Quit, vcl::kNoWindow, 0, 0}};
    for (const Want& want : wants) {
        InputEvent e = Next();
        EXPECT_EQ(e.kind, want.kind);
        EXPECT_EQ(e.window, want.window);
        EXPECT_EQ(e.x, want.x);
        EXPECT_EQ(e.y, want.y);
    }
    // SDL sends SIZE_CHANGED ahead of RESIZED for the same change, so taking both would report one
    // resize twice. The last event is a close for an unknown window id.
    ExpectDropped({WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED, window_),
                   WindowEvent(SDL_WINDOWEVENT_RESIZED, window_, 321, 123),
                   WindowEvent(SDL_WINDOWEVENT_CLOSE, 0)});
}

// SDL's game controllers are left until the window's first frame is out,
// and start at the next wait; a program that never draws has them at its
// first wait that waits.
TEST_F(SdlBackendTest, GamepadsStartWithTheFirstFrame) {
    const WindowId id = CreateAt(10, 10, 60, 40);
    backend_->SetWindowVisible(id, true);
    // Polling for events before the first frame must not start the controllers, so the queue is
    // emptied before the check.
    Drain();
    EXPECT_EQ(SDL_WasInit(SDL_INIT_GAMECONTROLLER), 0u) << "started before the first frame";
    const std::vector<std::uint32_t> grey(60 * 40, 0xFF808080u);
    backend_->Present(id, grey.data(), 60, 40, 60, {{0, 0, 60, 40}});
    // Present alone does not have to start them; the waits inside this drain do.
    Drain();
    EXPECT_NE(SDL_WasInit(SDL_INIT_GAMECONTROLLER), 0u) << "not started after the first frame";

    // The old backend is destroyed before the new one is built. Assigning directly would construct
    // the second while the first still lives, and both share SDL's global state. The check after
    // it also shows that destruction shut the controllers down.
    backend_.reset();
    backend_ = std::make_unique<vcl::SdlBackend>();
    EXPECT_EQ(SDL_WasInit(SDL_INIT_GAMECONTROLLER), 0u);
    (void)backend_->WaitEvent(backend_->Now() + 5);
    EXPECT_NE(SDL_WasInit(SDL_INIT_GAMECONTROLLER), 0u) << "not started by a wait";
}

TEST_F(SdlBackendTest, GamepadPressesAndRepeatsReachTheFocusedWindow) {
    WindowId id = vcl::kNoWindow;
    int index = -1;
    SDL_Joystick* pad = ShownWindowAndPad(&id, &index);
    ASSERT_NE(pad, nullptr);

    // The virtual pad stands in for hardware: the button's new state becomes an event when SDL
    // next updates its joysticks, which happens during the wait.
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 1);
    std::optional<InputEvent> down = NextOf(InputKind::KeyDown);
    ASSERT_TRUE(down);
    EXPECT_EQ(down->window, id);
    EXPECT_EQ(down->key, 39);  // VK_RIGHT
    EXPECT_FALSE(down->repeat);
    // Held, it comes again: a wait for input alone wakes for the repeat,
    // long before a key pushed two seconds later would end it.
    const std::uint32_t sdlId = SdlId(id);
    // The thread is a way out should the repeat never come, since the wait below has no deadline.
    // It captures SDL's window id by value and calls just SDL_PushEvent, which may be called from
    // another thread.
    std::thread late([sdlId] {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        SDL_Event key{};
        key.key.type = SDL_KEYDOWN;
        key.key.windowID = sdlId;
        key.key.state = SDL_PRESSED;
        key.key.keysym.scancode = SDL_SCANCODE_F12;
        key.key.keysym.sym = SDLK_F12;
        SDL_PushEvent(&key);
    });
    std::optional<InputEvent> again = backend_->WaitEvent(std::nullopt);
    // Joined before the assertion, because ASSERT_TRUE returns on failure and destroying a thread
    // not yet joined ends the process. Had F12 ended the wait, the key would be 123 and not 39.
    late.join();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->kind, InputKind::KeyDown);
    EXPECT_EQ(again->key, 39);
    EXPECT_TRUE(again->repeat);
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0);
    // The thread's F12 press may still be queued ahead of the release, so the test asks for a
    // KeyUp and not simply for the next event.
    std::optional<InputEvent> up = NextOf(InputKind::KeyUp);
    ASSERT_TRUE(up);
    EXPECT_EQ(up->key, 39);
    SDL_JoystickClose(pad);
    SDL_JoystickDetachVirtual(index);
}

TEST_F(SdlBackendTest, GamepadInputIsIgnoredWhileNoWindowOfOursHasTheFocus) {
    // SDL drops pad events itself while no window of the program has the
    // keyboard, unless told otherwise (SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS in
    // the environment does): told so here, the backend's own rule is checked.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    WindowId id = vcl::kNoWindow;
    int index = -1;
    SDL_Joystick* pad = ShownWindowAndPad(&id, &index);
    ASSERT_NE(pad, nullptr);
    XWindow x = X(id);
    // Until SDL has followed the focus to where it was set; the deadline
    // only keeps a broken window system from hanging the test.
    auto focusTo = [&](Window to, SDL_Window* expected) {
        XSetInputFocus(x.display, to, RevertToNone, CurrentTime);
        XSync(x.display, False);
        const vcl::Millis deadline = backend_->Now() + 5000;
        // SDL's idea of the focus changes when it handles the server's focus events, which happens
        // inside WaitEvent. Waits of 20 ms let the condition be looked at again soon after.
        while (SDL_GetKeyboardFocus() != expected && backend_->Now() < deadline)
            backend_->WaitEvent(backend_->Now() + 20);
        return SDL_GetKeyboardFocus() == expected;
    };
    // The keys an action of the pad's gives, up to a marker key pushed after
    // SDL has taken the pad's event in.
    const std::uint32_t sdlId = SdlId(id);
    auto keysOf = [&](int down) {
        SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, down);
        // Pumping turns the button's change into a queued event now, so it stands ahead of the
        // marker. Without it the marker could come out first and the pad's key would be missed.
        SDL_PumpEvents();
        SDL_Event marker{};
        marker.key.type = SDL_KEYDOWN;
        marker.key.windowID = sdlId;
        marker.key.state = SDL_PRESSED;
        marker.key.keysym.scancode = SDL_SCANCODE_F12;
        marker.key.keysym.sym = SDLK_F12;
        SDL_PushEvent(&marker);
        std::vector<vcl::VirtualKey> keys;
        const vcl::Millis deadline = backend_->Now() + 10000;
        while (std::optional<InputEvent> e = backend_->WaitEvent(deadline)) {
            // Focus changes and redraws can bring other kinds of events in between; they are
            // passed over.
            if (e->kind != InputKind::KeyDown && e->kind != InputKind::KeyUp) continue;
            // VK_F1 + 11 is 112 + 11 = 123, the F12 marker. It ends the collection and is not part
            // of the result.
            if (e->key == vcl::VK_F1 + 11) break;
            keys.push_back(e->key);
        }
        return keys;
    };

    ASSERT_TRUE(focusTo(DefaultRootWindow(x.display), nullptr)) << "another window has the keys";
    EXPECT_EQ(keysOf(1), std::vector<vcl::VirtualKey>{})
        << "a press while the window is not looked at";
    // The release is made while the focus is still away, so that the pad is at rest when the focus
    // returns and the next press is a real change.
    EXPECT_EQ(keysOf(0), std::vector<vcl::VirtualKey>{});
    ASSERT_TRUE(focusTo(x.window, backend_->NativeWindow(id)));
    EXPECT_EQ(keysOf(1), std::vector<vcl::VirtualKey>{39}) << "with the focus back, the pad plays";
    // The list holds keys without their kind, so a release shows up as 39 just as the press did.
    EXPECT_EQ(keysOf(0), std::vector<vcl::VirtualKey>{39});
    SDL_JoystickClose(pad);
    SDL_JoystickDetachVirtual(index);
    // Hints last for the whole process, so it is put back for the tests that follow.
    SDL_ResetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS);
}

}  // namespace
}  // namespace sdltest
