// Forms (top-level windows), the application object and its message loop.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "vcl/Controls.h"
#include "vcl/backend/Backend.h"
#include "vcl/backend/PlayInput.h"

namespace vcl {

class TTimer;

// Flags and results of message boxes, as the system defines them: where
// <windows.h> came first its macros, with these very values, stand.
#ifndef MB_OK
constexpr unsigned MB_OK = 0x00;
#endif
#ifndef MB_ICONERROR
constexpr unsigned MB_ICONERROR = 0x10;
#endif
#ifndef MB_ICONQUESTION
constexpr unsigned MB_ICONQUESTION = 0x20;
#endif
#ifndef MB_ICONWARNING
constexpr unsigned MB_ICONWARNING = 0x30;
#endif
#ifndef MB_ICONINFORMATION
constexpr unsigned MB_ICONINFORMATION = 0x40;
#endif
#ifndef IDOK
constexpr int IDOK = 1;
#endif
#ifndef IDCANCEL
constexpr int IDCANCEL = 2;
#endif
static_assert(MB_OK == 0 && MB_ICONERROR == 0x10 && MB_ICONQUESTION == 0x20 && IDOK == 1,
              "the game's boxes use the system's flag values");

enum class TBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TBorderIcon : unsigned { biSystemMenu = 1, biMinimize = 2, biMaximize = 4, biHelp = 8 };
enum class TPosition { poDesigned, poDefault, poScreenCenter, poMainFormCenter, poOwnerFormCenter };

// Forgets every reference the forms hold to a control that goes away or
// changes parent (the control under the mouse, the one holding the mouse).
void ForgetControl(TControl* control);

class TCustomForm : public TWinControl {
public:
    explicit TCustomForm(TComponent* AOwner);
    ~TCustomForm() override;
    const char* ClassName() const override { return "TCustomForm"; }
    const TCustomForm* AsForm() const override { return this; }
    // Hides the window and runs OnDestroy while the whole form is alive.
    void BeforeDestruction() override;

    int ClientWidth() const { return clientWidth_; }
    int ClientHeight() const { return clientHeight_; }
    void SetClientWidth(int width) { SetClientSize(width, clientHeight_); }
    void SetClientHeight(int height) { SetClientSize(clientWidth_, height); }
    void SetClientSize(int width, int height);
    TRect ClientRect() const override { return {0, 0, clientWidth_, clientHeight_}; }

    TBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle style) { borderStyle_ = style; }
    unsigned BorderIcons() const { return borderIcons_; }
    void SetBorderIcons(unsigned icons) { borderIcons_ = icons; }
    TPosition Position() const { return position_; }
    TIcon* Icon() { return &icon_; }

    TNotifyEvent OnDestroy;
    TKeyEvent OnKeyDown;

    void Show();
    void Hide();
    // Closing the main form ends the application; any other form hides.
    void Close();
    // Shows the form modal and runs a nested loop until ModalResult is set.
    int ShowModal();
    int ModalResult() const { return modalResult_; }
    void SetModalResult(int result) { modalResult_ = result; }

    // The window system's window, created on first need.
    WindowId Handle();
    bool HandleAllocated() const { return handle_ != kNoWindow; }
    WindowId WindowHandle() const { return handle_; }

    // Painting: the framebuffer of the client area and what needs redrawing.
    void InvalidateClient(const TRect& rect);
    bool NeedsPaint() const;
    const std::vector<TRect>& InvalidRects() const { return invalid_; }
    void PaintInvalid();
    // The form's own framebuffer, drawn in when the window system lends no
    // pixels of the window's (Backend::DrawingPixels); empty while it does.
    TBitmap& Framebuffer() { return framebuffer_; }
    // Draws a rectangle of the client area where the form draws (exposed for
    // benchmarks and tests).
    void PaintRect(const TRect& rect);

    // Input from the window system.
    void DispatchInput(const InputEvent& event);
    virtual void KeyDown(WORD& key, TShiftState shift);
    void ForgetControl(TControl* control);
    // The control under the pointer is left (the pointer left the window,
    // or a modal window took the input).
    void EndHover();
    // The press in progress is forgotten (a modal window took the input, so
    // its release will never come here): the pressed control is told, and
    // the next press starts afresh.
    void CancelPress();

    bool SetProperty(std::string_view name, const FormValue& value) override;
    bool SetEvent(std::string_view name, const THandler& handler) override;

protected:
    // A pad's face button pressed (not a repeat) on this window; true when
    // the window took it, false to take its key instead.
    virtual bool PadPressed(PadButton) { return false; }
    // The window description used when the window is created.
    virtual WindowDesc Describe();
    void TextChanged() override;
    void PaintControls(TWinControl* parent, TCanvas& canvas, int originX, int originY,
                       const TRect& clip);

private:
    // Where the form draws: the window's own pixels when the window system
    // lends them, else the framebuffer. Fresh ones hold nothing yet.
    struct DrawTarget {
        std::uint32_t* pixels = nullptr;
        int pitch = 0;
        bool fresh = false;
    };
    DrawTarget Target();
    void PaintOn(const DrawTarget& target, const TRect& rect);
    void Resized(int width, int height);
    void MouseInput(const InputEvent& event);
    // A finger: on a control that takes clicks it is the mouse; elsewhere
    // its gestures are keys (TouchGestures).
    void TouchInput(const InputEvent& event);
    void PressKeys(const std::vector<VirtualKey>& keys);

    int clientWidth_ = 0, clientHeight_ = 0;
    TBorderStyle borderStyle_ = TBorderStyle::bsSizeable;
    unsigned borderIcons_ = biSystemMenu | biMinimize | biMaximize;
    TPosition position_ = TPosition::poDesigned;
    bool keyPreview_ = false;
    bool oldCreateOrder_ = false;
    int pixelsPerInch_ = 96;
    int textHeight_ = 13;
    TIcon icon_;
    WindowId handle_ = kNoWindow;
    bool destroyed_ = false;
    int modalResult_ = 0;
    TBitmap framebuffer_;
    std::vector<TRect> invalid_;
    TControl* hover_ = nullptr;
    TControl* capture_ = nullptr;
    TouchGestures gestures_;
    bool touchIsMouse_ = false;  // the finger went down on a control that takes clicks
};

class TForm : public TCustomForm {
public:
    using TCustomForm::TCustomForm;
    const char* ClassName() const override { return "TForm"; }
};

class TApplication : public TComponent {
public:
    TApplication();
    ~TApplication() override;
    const char* ClassName() const override { return "TApplication"; }

    // The window system, which the program installs before anything asks
    // for it; asking without one throws EInvalidOperation.
    void SetBackend(std::unique_ptr<Backend> backend);
    Backend& GetBackend();
    bool HasBackend() const { return backend_ != nullptr; }

    void Initialize();
    // Allocates the form, points ref at it, then constructs it with the
    // application as owner; on failure ref is null again. The first form
    // created becomes the main form.
    template <class T>
    void CreateForm(T*& ref) {
        void* memory = ::operator new(sizeof(T));
        ref = static_cast<T*>(memory);
        try {
            new (memory) T(this);
        } catch (...) {
            ref = nullptr;
            ::operator delete(memory);
            throw;
        }
        if (mainForm_ == nullptr) mainForm_ = ref;
    }
    // Shows the main form and runs the loop until Terminate. Exceptions that
    // escape handlers are shown and the loop goes on.
    void Run();
    // Handles every waiting message, paints and due ticks included; never waits.
    void ProcessMessages();
    // Handles one message, waiting for one when none is there.
    void HandleMessage();
    // Runs the loop (waiting as Run does) until the clock reaches deadline or
    // Terminate is called; the headless backend's virtual clock jumps there.
    void RunUntil(Millis deadline);
    // Runs the timer ticks that are due and the paints that wait, and
    // nothing else: input stays where it is, so keys and clicks for the
    // main window stay discarded while a box is open. Each timer ticks at
    // most once a call. A backend calls it from inside a loop of the window
    // system's own (Backend::RunLoopWork); it says when to call again.
    DueWork RunDueWork();
    void Terminate() { terminated_ = true; }
    bool Terminated() const { return terminated_; }

    int MessageBox(const std::string& text, const std::string& caption, unsigned flags);
    void ShowException(const std::exception& e);
    // What is shown for a thrown value that is no std::exception.
    static constexpr const char* kUnknownError = "An error of unknown kind was raised";

    const std::string& Title() const { return title_; }
    // The program's icon, MAINICON among the resources; empty without one.
    TIcon* Icon();
    void SetTitle(const std::string& title) { title_ = title; }
    TCustomForm* MainForm() const { return mainForm_; }
    Millis Now();

    // Frees the forms, then the backend: the library's clean-up at exit.
    void Done();
    // Back to a fresh state with another backend (tests start each case so).
    void Reset(std::unique_ptr<Backend> backend);

    // Library internals.
    void RegisterTimer(TTimer* timer);
    void UnregisterTimer(TTimer* timer);
    void RegisterForm(TCustomForm* form);
    void UnregisterForm(TCustomForm* form);
    const std::vector<TCustomForm*>& Forms() const { return forms_; }
    TCustomForm* FormOfWindow(WindowId id) const;
    void PushModal(TCustomForm* form) { modal_.push_back(form); }
    // A modal window (`modal`, or one of the window system's own when null)
    // takes the input: every other form ends its hover and forgets the press
    // in progress. Whatever shows a modal window calls it as it opens.
    void InputTakenBy(const TCustomForm* modal);
    void PopModal(TCustomForm* form);
    // The modal window on top; null when there is none, or when the top
    // is a box the backend runs itself (Backend::RunBox).
    TCustomForm* TopModal() const { return modal_.empty() ? nullptr : modal_.back(); }
    // Runs a handler as the loop does: whatever it throws is shown, not
    // propagated.
    void Dispatch(const std::function<void()>& handler);
    // Number of times the loop has waited for the backend (wake-ups).
    long Waits() const { return waits_; }
    // Called after every message the loop dispatches, in nested loops too
    // (the soak test checks the game's invariants here).
    std::function<void()> OnMessageDispatched;

private:
    using Message = std::variant<InputEvent, TCustomForm*, TTimer*>;
    bool TakeMessage(Message& message, const std::set<TTimer*>* skip = nullptr);
    // The message TakeMessage would take next, without asking the backend
    // and leaving input queued.
    bool NextMessage(Message& message, const std::set<TTimer*>* skip);
    // The paint or due tick to run next, input left aside.
    bool NextWork(Message& message, const std::set<TTimer*>* skip);
    // The window the next message box is modal for.
    WindowId BoxOwner() const;
    void DispatchMessage(const Message& message);
    std::optional<Millis> NextTimerDue() const;
    void DrainBackend();

    std::unique_ptr<Backend> backend_;
    std::deque<InputEvent> queue_;
    std::vector<TTimer*> timers_;
    std::vector<TCustomForm*> forms_;
    // Modal windows, innermost last; a null entry is a box the backend runs.
    std::vector<TCustomForm*> modal_;
    TCustomForm* mainForm_ = nullptr;
    bool terminated_ = false;
    std::string title_;
    std::optional<TIcon> icon_;
    long waits_ = 0;
};

extern TApplication* Application;

}  // namespace vcl
