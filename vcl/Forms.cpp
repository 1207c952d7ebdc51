// The form: its window, its painting and the input the loop hands it. The
// application and its loop are in vcl/Application.cpp.
#include "vcl/Forms.h"

#include <algorithm>

#include "vcl/Props.h"
#include "vcl/Resources.h"
#include "vcl/StartupTrace.h"

namespace vcl {

namespace {
// The frame around the client area of a sizeable window with a title bar.
constexpr int kFrameWidth = 16;
// Both constants convert between outer and client size: a client area of 800 x 600 gives a Width
// of 816 and a Height of 639.
constexpr int kFrameHeight = 39;

// The comparisons are strict, so rectangles that only share an edge do not overlap: a Right of 10
// and a Left of 10 stay apart.
bool Overlaps(const TRect& a, const TRect& b) {
    return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}
}  // namespace

// Asks every registered form, since the caller does not say which one holds the control.
void ForgetControl(TControl* control) {
    for (TCustomForm* form : Application->Forms()) form->ForgetControl(control);
}

TCustomForm::TCustomForm(TComponent* AOwner) : TWinControl(AOwner) {
    // A form starts hidden; Show makes it visible and creates the window if there is none yet.
    SetVisible(false);
    SetColor(clBtnFace);
    Application->RegisterForm(this);
}

TCustomForm::~TCustomForm() {
    MarkDestroying();
    // The form leaves the application's list before its controls die, so ForgetControl calls made
    // meanwhile no longer reach it. The two pointers are cleared here for the same reason. The
    // window goes last, and only if a backend is still there to delete it.
    Application->UnregisterForm(this);
    hover_ = capture_ = nullptr;
    DestroyControls();
    if (handle_ != kNoWindow && Application->HasBackend())
        Application->GetBackend().DeleteWindow(handle_);
    handle_ = kNoWindow;
}

void TCustomForm::BeforeDestruction() {
    // The flag lets OnDestroy run at most once however often this is called. Dispatch shows what
    // the handler throws, so an exception cannot break off the destruction.
    if (destroyed_) return;
    destroyed_ = true;
    if (handle_ != kNoWindow && Application->HasBackend())
        Application->GetBackend().SetWindowVisible(handle_, false);
    if (OnDestroy) Application->Dispatch([this] { OnDestroy(this); });
}

void TCustomForm::SetClientSize(int width, int height) {
    // Negative sizes count as zero: a described Width of 10 asks for a client width of 10 - 16 =
    // -6 and gets 0.
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == clientWidth_ && height == clientHeight_) return;
    clientWidth_ = width;
    clientHeight_ = height;
    TWinControl::SetBounds(Left(), Top(), width + kFrameWidth, height + kFrameHeight);
    AlignControls();
    InvalidateClient(ClientRect());
}

void TCustomForm::Resized(int width, int height) {
    // The window system changed the size: follow it without asking it back.
    clientWidth_ = std::max(width, 0);
    clientHeight_ = std::max(height, 0);
    TWinControl::SetBounds(Left(), Top(), clientWidth_ + kFrameWidth, clientHeight_ + kFrameHeight);
    AlignControls();
    InvalidateClient(ClientRect());
}

WindowDesc TCustomForm::Describe() {
    WindowDesc desc;
    desc.caption = Caption();
    desc.left = Left();
    desc.top = Top();
    desc.clientWidth = clientWidth_;
    desc.clientHeight = clientHeight_;
    desc.resizable =
        borderStyle_ == TBorderStyle::bsSizeable || borderStyle_ == TBorderStyle::bsSizeToolWin;
    desc.minimizable = (borderIcons_ & biMinimize) != 0;
    // Maximizing takes both the icon and a sizeable border: bsDialog with biMaximize still gives
    // false.
    desc.maximizable = (borderIcons_ & biMaximize) != 0 && desc.resizable;
    // This points into the form's own icon, so the description must not be kept beyond the form's
    // life.
    if (!icon_.Empty()) desc.icon = &icon_.Image();
    return desc;
}

void TCustomForm::TextChanged() {
    // Without a window there is nothing to tell; Describe picks up the current caption when one is
    // created.
    if (handle_ != kNoWindow) Application->GetBackend().SetCaption(handle_, Caption());
}

WindowId TCustomForm::Handle() {
    if (handle_ == kNoWindow) {
        handle_ = Application->GetBackend().NewWindow(Describe());
        // Must follow the assignment to handle_, because InvalidateClient ignores calls made while
        // there is no window.
        InvalidateClient(ClientRect());
    }
    return handle_;
}

void TCustomForm::Show() {
    Handle();
    SetVisible(true);
    Application->GetBackend().SetWindowVisible(handle_, true);
    InvalidateClient(ClientRect());
}

void TCustomForm::Hide() {
    SetVisible(false);
    if (handle_ != kNoWindow) Application->GetBackend().SetWindowVisible(handle_, false);
}

void TCustomForm::Close() {
    // The main form is tested first, so closing it ends the application even while it is shown
    // modal. A modal form is not hidden here: the result ends the loop in ShowModal, which hides
    // it on the way out.
    if (this == Application->MainForm()) {
        Application->Terminate();
    } else if (Application->TopModal() == this) {
        modalResult_ = IDCANCEL;
    } else {
        Hide();
    }
}

int TCustomForm::ShowModal() {
    // A result left from an earlier showing would end the loop below before it handled a message.
    modalResult_ = 0;
    Application->InputTakenBy(this);
    Show();
    Application->PushModal(this);
    // The destructor also runs when HandleMessage throws, so the form never stays on the modal
    // stack or on screen after this method is left.
    struct Guard {
        TCustomForm* form;
        ~Guard() {
            Application->PopModal(form);
            form->Hide();
        }
    } guard{this};
    while (modalResult_ == 0 && !Application->Terminated()) Application->HandleMessage();
    // 2 is IDCANCEL: when the application terminates with no result set, the caller sees a
    // cancelled box.
    return modalResult_ != 0 ? modalResult_ : 2;
}

void TCustomForm::InvalidateClient(const TRect& rect) {
    // Before the window exists nothing can be repainted, and creating it
    // invalidates the whole client area; the 600 cells that draw themselves
    // while the form is built are not merged in here one by one.
    if (handle_ == kNoWindow) return;
    // The list keeps its rectangles free of mutual overlap, and the new one has to preserve that.
    TRect r = Intersect(rect, ClientRect());
    if (r.IsEmpty()) return;
    // Merge with what overlaps, so that a region stays a few rectangles.
    for (std::size_t i = 0; i < invalid_.size();) {
        if (Overlaps(invalid_[i], r)) {
            r = Union(r, invalid_[i]);
            invalid_.erase(invalid_.begin() + static_cast<long>(i));
            // The grown rectangle may now reach entries already passed, so the scan restarts. With
            // (0,0,10,10) and (0,20,30,30) stored, (20,5,25,25) misses the first and merges with
            // the second into (0,5,30,30), which does overlap the first; the result is
            // (0,0,30,30).
            i = 0;
        } else {
            ++i;
        }
    }
    invalid_.push_back(r);
    // The 33rd piece collapses the list into one bounding rectangle. It may cover areas that were
    // still valid; they are simply painted again.
    if (invalid_.size() > 32) {
        TRect all;
        for (const TRect& each : invalid_) all = Union(all, each);
        invalid_.assign(1, all);
    }
}

bool TCustomForm::NeedsPaint() const {
    // A hidden form keeps its invalid rectangles, and they are painted once it is visible.
    return handle_ != kNoWindow && Visible() && !invalid_.empty();
}

void TCustomForm::PaintInvalid() {
    // Taken before anything can fail: a paint that throws (no memory for the
    // framebuffer) must not stay pending, or the loop would retry it for ever.
    // The framebuffer keeps its old size then, so the next paint redoes all.
    std::vector<TRect> rects;
    rects.swap(invalid_);
    const DrawTarget target = Target();
    // Fresh pixels hold no earlier drawing, so painting just the invalid parts would leave the
    // rest undefined on screen.
    if (target.fresh) rects.assign(1, ClientRect());
    std::vector<WinRect> present;
    present.reserve(rects.size());
    for (const TRect& r : rects) {
        // With a client size of zero the whole client rectangle is empty; nothing is collected
        // then and Present is not called.
        if (r.IsEmpty()) continue;
        PaintOn(target, r);
        present.push_back({r.Left, r.Top, r.Right, r.Bottom});
    }
    if (handle_ != kNoWindow && !present.empty()) {
        Application->GetBackend().Present(handle_, target.pixels, clientWidth_, clientHeight_,
                                          target.pitch, present);
        if (this == Application->MainForm()) TraceStartup(StartupStage::Presented);
    }
}

TCustomForm::DrawTarget TCustomForm::Target() {
    if (handle_ != kNoWindow && Application->GetBackend().Can(kDrawingInPlace)) {
        const WindowPixels own =
            Application->GetBackend().DrawingPixels(handle_, clientWidth_, clientHeight_);
        if (own.pixels != nullptr) {
            // Drawing in the window's pixels saves a client-sized copy in
            // memory and copying it at every present. They may not hold
            // what was drawn in the framebuffer before.
            const bool hadFramebuffer = framebuffer_.Width() > 0 && framebuffer_.Height() > 0;
            framebuffer_.SetSize(0, 0);
            return {own.pixels, own.pitch, own.fresh || hadFramebuffer};
        }
    }
    // Also true on the return from drawing in place, where the framebuffer was shrunk to 0 x 0,
    // unless the client area is that size itself.
    const bool fresh =
        framebuffer_.Width() != clientWidth_ || framebuffer_.Height() != clientHeight_;
    if (fresh) framebuffer_.SetSize(clientWidth_, clientHeight_);
    // Rows of the framebuffer follow one another without padding, so its width serves as the
    // pitch.
    return {framebuffer_.ScanLine(0), framebuffer_.Width(), fresh};
}

// Draws only: nothing is presented, and the invalid list stays as it was.
void TCustomForm::PaintRect(const TRect& rect) {
    PaintOn(Target(), rect);
}

void TCustomForm::PaintOn(const DrawTarget& target, const TRect& rect) {
    const TRect clip = Intersect(rect, ClientRect());
    if (clip.IsEmpty() || target.pixels == nullptr) return;
    TCanvas canvas;
    canvas.Attach(target.pixels, clientWidth_, clientHeight_, target.pitch);
    canvas.SetClip(clip);
    // The background goes down first, over the whole clip, so places no control covers do not keep
    // old pixels.
    canvas.Brush.Color = Color();
    canvas.FillRect(clip);
    PaintControls(this, canvas, 0, 0, clip);
}

// Paints the children of one parent and calls itself for windowed ones. The origin is the top left
// of the parent's client area in form coordinates, and clip is in form coordinates too, while the
// children's positions are relative to the parent.
void TCustomForm::PaintControls(TWinControl* parent, TCanvas& canvas, int originX, int originY,
                                const TRect& clip) {
    const auto& controls = parent->ControlList();
    // Graphic controls first, in creation order; windowed controls on top.
    // A board has hundreds of children, so the test for whether one meets
    // the clip comes first and is cheap, and the second pass is made only
    // when a windowed control met the clip in the first.
    const TRect local = clip.Offset(-originX, -originY);
    bool windowedMet = false;
    for (int pass = 0; pass < 2 && (pass == 0 || windowedMet); ++pass) {
        for (TControl* c : controls) {
            if (c->Left() >= local.Right || c->Top() >= local.Bottom ||
                c->Left() + c->Width() <= local.Left || c->Top() + c->Height() <= local.Top)
                continue;
            TWinControl* win = c->AsWinControl();
            if (win != nullptr) windowedMet = true;
            // Pass 0 lets through only controls that are not windowed, pass 1 only windowed ones.
            if ((win != nullptr) != (pass == 1) || !c->Visible()) continue;
            const TRect bounds = c->BoundsRect().Offset(originX, originY);
            const TRect area = Intersect(bounds, clip);
            if (area.IsEmpty()) continue;
            canvas.SetOrigin(bounds.Left, bounds.Top);
            canvas.SetClip(area);
            // Brush, pen and font start anew for each control, so that what one control sets does
            // not colour the next.
            canvas.Brush = TBrush();
            canvas.Pen = TPen();
            canvas.Font = c->Font();
            if (win == nullptr) {
                c->Paint(canvas);
                continue;
            }
            win->PaintFrame(canvas);
            const int inset = win->BorderInset();
            const TRect client = win->ClientRect().Offset(bounds.Left + inset, bounds.Top + inset);
            // Children are cut to the parent's client area, so they can neither paint over its
            // frame nor stick out of it.
            const TRect inner = Intersect(client, area);
            if (!inner.IsEmpty()) PaintControls(win, canvas, client.Left, client.Top, inner);
        }
    }
}

// Only drops the pointers. MouseLeave and CancelMode are not called, as the control may be on its
// way out.
void TCustomForm::ForgetControl(TControl* control) {
    if (hover_ == control) hover_ = nullptr;
    if (capture_ == control) capture_ = nullptr;
}

void TCustomForm::EndHover() {
    if (hover_ == nullptr) return;
    TControl* old = hover_;
    // Cleared before the call, so a MouseLeave that leads back here finds nothing left to end.
    hover_ = nullptr;
    old->MouseLeave();
}

void TCustomForm::CancelPress() {
    gestures_.Cancel();
    touchIsMouse_ = false;
    if (capture_ == nullptr) return;
    TControl* pressed = capture_;
    // As in EndHover, the pointer is cleared first, so CancelMode cannot be called twice for one
    // press.
    capture_ = nullptr;
    pressed->CancelMode();
}

void TCustomForm::KeyDown(WORD& key, TShiftState shift) {
    if (OnKeyDown) OnKeyDown(this, key, shift);
}

void TCustomForm::DispatchInput(const InputEvent& event) {
    switch (event.kind) {
        case InputKind::KeyDown: {
            // Only the first press of a pad button is offered to PadPressed; a repeat, or a press
            // it declines, goes on as the event's key.
            if (event.pad != PadButton::None && !event.repeat && PadPressed(event.pad)) break;
            WORD key = event.key;
            KeyDown(key, TShiftState{event.shift});
            break;
        }
        case InputKind::KeyUp:
            break;
        case InputKind::MouseMove:
        case InputKind::MouseDown:
        case InputKind::MouseUp:
            if (event.touch) {
                TouchInput(event);
            } else {
                MouseInput(event);
            }
            break;
        case InputKind::MouseLeave:
            EndHover();
            break;
        case InputKind::Close:
            Close();
            break;
        case InputKind::Resize:
            // For this kind x and y carry the new client size, not a position.
            Resized(event.x, event.y);
            break;
        case InputKind::Expose:
            InvalidateClient(ClientRect());
            break;
        // Unlike Close, which may only hide this form or cancel its modal loop, this ends the
        // application from any form.
        case InputKind::Quit:
            Application->Terminate();
            break;
    }
}

void TCustomForm::TouchInput(const InputEvent& event) {
    const Millis now = Application->GetBackend().Now();
    switch (event.kind) {
        case InputKind::MouseDown: {
            const TControl* under = ControlAtPos(event.x, event.y);
            // Decided once, when the finger goes down, and kept until it lifts: a swipe begun on
            // empty ground does not turn into a click by ending on a button, nor a press on a
            // button into a key.
            touchIsMouse_ = under != nullptr && static_cast<bool>(under->OnClick);
            if (touchIsMouse_) break;
            gestures_.Down(event.x, event.y, now);
            return;
        }
        case InputKind::MouseMove:
            if (touchIsMouse_) break;
            PressKeys(gestures_.Move(event.x, event.y, now));
            return;
        default:
            if (touchIsMouse_) break;
            PressKeys(gestures_.Up(event.x, event.y, now));
            return;
    }
    // Reached only by the breaks above, when the finger acts as the mouse. The flag falls after
    // MouseInput has seen the release, so press and release take the same path.
    MouseInput(event);
    if (event.kind == InputKind::MouseUp) touchIsMouse_ = false;
}

void TCustomForm::PressKeys(const std::vector<VirtualKey>& keys) {
    for (VirtualKey key : keys) {
        // KeyDown takes the key by reference and a handler may change it, so each call gets its
        // own copy.
        WORD code = key;
        KeyDown(code, TShiftState{});
    }
}

void TCustomForm::MouseInput(const InputEvent& event) {
    const TShiftState shift{event.shift};
    const TMouseButton button = event.button == MouseButton::Left    ? TMouseButton::mbLeft
                                : event.button == MouseButton::Right ? TMouseButton::mbRight
                                                                     : TMouseButton::mbMiddle;
    TControl* under = ControlAtPos(event.x, event.y);
    if (under != hover_) {
        TControl* old = hover_;
        // hover_ changes before any handler runs. MouseLeave may cause the new control to be
        // forgotten, which nulls hover_; the comparison then keeps MouseEnter from being called on
        // it.
        hover_ = under;
        if (old != nullptr) old->MouseLeave();
        if (under != nullptr && hover_ == under) under->MouseEnter();
    }
    // While the left button is held, the pressed control gets the mouse wherever the pointer is,
    // so it sees its release outside its bounds too.
    TControl* target = capture_ != nullptr ? capture_ : under;
    if (target == nullptr) return;
    const TRect at = target->FormRect();
    // Relative to the target, and with capture possibly outside it: for a control whose left edge
    // is at 40, a pointer at 55 gives 15 and one at 30 gives -10.
    const int x = event.x - at.Left, y = event.y - at.Top;
    switch (event.kind) {
        case InputKind::MouseDown:
            if (button == TMouseButton::mbLeft) capture_ = target;
            target->MouseDown(button, shift, x, y);
            break;
        case InputKind::MouseUp:
            // The capture ends before the handler runs, so a modal window opened from MouseUp
            // finds no press left to cancel.
            if (button == TMouseButton::mbLeft) capture_ = nullptr;
            target->MouseUp(button, shift, x, y);
            break;
        default:
            target->MouseMove(shift, x, y);
            break;
    }
}

bool TCustomForm::SetProperty(std::string_view name, const FormValue& value) {
    if (name == "ClientWidth") {
        SetClientWidth(PropInt(value));
    } else if (name == "ClientHeight") {
        SetClientHeight(PropInt(value));
    } else if (name == "Width") {
        // The description gives outer sizes here, while the form keeps client sizes: a Width of
        // 816 sets a client width of 800.
        SetClientWidth(PropInt(value) - kFrameWidth);
    } else if (name == "Height") {
        SetClientHeight(PropInt(value) - kFrameHeight);
    } else if (name == "Left") {
        // Passing the current Width and Height makes this a pure move; the client size is
        // untouched.
        TControl::SetBounds(PropInt(value), Top(), Width(), Height());
    } else if (name == "Top") {
        TControl::SetBounds(Left(), PropInt(value), Width(), Height());
    } else if (name == "BorderStyle") {
        // The number is cast straight to TBorderStyle, so this table must follow the order of the
        // enumerators; the same goes for TPosition below.
        borderStyle_ = static_cast<TBorderStyle>(PropEnum(value, {{"bsNone", 0},
                                                                  {"bsSingle", 1},
                                                                  {"bsSizeable", 2},
                                                                  {"bsDialog", 3},
                                                                  {"bsToolWindow", 4},
                                                                  {"bsSizeToolWin", 5}}));
    } else if (name == "BorderIcons") {
        borderIcons_ = PropSet(value, {{"biSystemMenu", biSystemMenu},
                                       {"biMinimize", biMinimize},
                                       {"biMaximize", biMaximize},
                                       {"biHelp", biHelp}});
    } else if (name == "Position") {
        position_ = static_cast<TPosition>(PropEnum(value, {{"poDesigned", 0},
                                                            {"poDefault", 1},
                                                            {"poScreenCenter", 2},
                                                            {"poMainFormCenter", 3},
                                                            {"poOwnerFormCenter", 4}}));
    } else if (name == "KeyPreview") {
        keyPreview_ = PropBool(value);
    } else if (name == "OldCreateOrder") {
        oldCreateOrder_ = PropBool(value);
    } else if (name == "AutoScroll") {
        // The value is read as a boolean and then dropped, as the form stores no such setting. The
        // name is still accepted, so the reader does not report it as unknown.
        PropBool(value);
    } else if (name == "PixelsPerInch") {
        pixelsPerInch_ = PropInt(value);
    } else if (name == "TextHeight") {
        textHeight_ = PropInt(value);
    } else if (name == "Icon.Data") {
        const ResourceData res = GetResource(PropResource(value));
        icon_.LoadFromData(res.data, res.size);
    } else {
        // Names not handled here go to the base class; a false from there makes the form reader
        // report an unknown property.
        return TWinControl::SetProperty(name, value);
    }
    return true;
}

bool TCustomForm::SetEvent(std::string_view name, const THandler& handler) {
    if (name == "OnDestroy") {
        // Checked before std::get, which would otherwise throw std::bad_variant_access. That is no
        // EReadError and would not name the event.
        if (!std::holds_alternative<TNotifyEvent>(handler))
            throw EReadError("handler has the wrong parameters for OnDestroy");
        OnDestroy = std::get<TNotifyEvent>(handler);
        return true;
    }
    if (name == "OnKeyDown") {
        if (!std::holds_alternative<TKeyEvent>(handler))
            throw EReadError("handler has the wrong parameters for OnKeyDown");
        OnKeyDown = std::get<TKeyEvent>(handler);
        return true;
    }
    return TWinControl::SetEvent(name, handler);
}

}  // namespace vcl
