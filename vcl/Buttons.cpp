/*
 * Draws a captioned push button and turns mouse events into a click. The mouse handlers keep flags
 * for hover, press and pointer inside, and ask for a repaint when these change; Paint picks the
 * frame from them. A press begins in MouseDown, is tracked by MouseMove, and ends in MouseUp,
 * which may click, or in CancelMode, which does not.
 */
#include "vcl/Buttons.h"

#include "vcl/Props.h"

namespace vcl {

TSpeedButton::TSpeedButton(TComponent* AOwner) : TGraphicControl(AOwner) {
    SetBounds(0, 0, 23, 22);
}

void TSpeedButton::Paint(TCanvas& canvas) {
    const int w = Width(), h = Height();
    const bool down = Pressed();
    canvas.Brush.Style = TBrushStyle::bsSolid;
    // The bottom and right edges go on last, so they own the top right and bottom left corners.
    auto frame = [&](TColor topLeft, TColor bottomRight) {
        canvas.Brush.Color = topLeft;
        canvas.FillRect({0, 0, w, 1});
        canvas.FillRect({0, 0, 1, h});
        canvas.Brush.Color = bottomRight;
        canvas.FillRect({0, h - 1, w, h});
        canvas.FillRect({w - 1, 0, w, h});
    };
    if (!flat_) {
        canvas.Brush.Color = clBtnFace;
        canvas.FillRect({0, 0, w, h});
        frame(down ? clBtnShadow : clBtnHighlight, down ? clBtnShadow : clBlack);
    } else if (down) {
        frame(clBtnShadow, clBtnHighlight);
    } else if (hover_) {
        frame(clBtnHighlight, clBtnShadow);
    }
    if (Caption().empty()) return;
    canvas.Font = Font();
    canvas.Brush.Style = TBrushStyle::bsClear;
    // On a 23 wide button a 10 wide caption starts at x 6, or 7 while held down.
    const int offset = down ? 1 : 0;
    const int x = (w - canvas.TextWidth(Caption())) / 2 + offset;
    const int y = (h - canvas.TextHeight(Caption())) / 2 + offset;
    canvas.TextRect(ClientRect(), x, y, Caption());
}

void TSpeedButton::MouseDown(TMouseButton button, TShiftState, int, int) {
    if (button != TMouseButton::mbLeft) return;
    pressed_ = true;
    inside_ = true;
    Invalidate();
}

void TSpeedButton::MouseMove(TShiftState, int x, int y) {
    if (!pressed_) return;
    const bool inside = ClientRect().Contains(x, y);
    if (inside == inside_) return;
    // pressed_ stays set outside, so dragging back in shows the button down again.
    inside_ = inside;
    Invalidate();
}

void TSpeedButton::MouseUp(TMouseButton button, TShiftState, int x, int y) {
    if (button != TMouseButton::mbLeft || !pressed_) return;
    const bool clicked = ClientRect().Contains(x, y);
    // The press ends before Click, so its handlers find the button already up.
    pressed_ = false;
    inside_ = false;
    Invalidate();
    if (clicked) Click();
}

void TSpeedButton::MouseEnter() {
    if (hover_) return;
    hover_ = true;
    Invalidate();
}

void TSpeedButton::MouseLeave() {
    if (!hover_) return;
    hover_ = false;
    Invalidate();
}

void TSpeedButton::CancelMode() {
    if (!pressed_) return;
    pressed_ = false;
    inside_ = false;
    Invalidate();
}

// Drops any press too, so a later MouseUp does not click.
void TSpeedButton::VisibleChanging() {
    hover_ = false;
    pressed_ = false;
    inside_ = false;
}

bool TSpeedButton::SetProperty(std::string_view name, const FormValue& value) {
    if (name == "Flat") {
        flat_ = PropBool(value);
        Invalidate();
        return true;
    }
    return TGraphicControl::SetProperty(name, value);
}

}  // namespace vcl
