// The message box: a small modal window with an icon, lines of text and an
// OK button, answered by the button, Enter, Space, Escape, its Close button,
// or a game controller's south (the default button) or east (the cancel
// button, or the only one) button.
#pragma once

#include "vcl/Buttons.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

namespace vcl {

class TMessageForm : public TCustomForm {
public:
    TMessageForm(const std::string& text, const std::string& caption, unsigned flags);
    const char* ClassName() const override { return "TMessageForm"; }
    const std::string& Text() const { return text_; }
    unsigned Flags() const { return flags_; }
    TSpeedButton* OkButton() const { return ok_; }
    void KeyDown(WORD& key, TShiftState shift) override;

protected:
    WindowDesc Describe() override;
    bool PadPressed(PadButton button) override;

private:
    std::string text_;
    unsigned flags_;
    TSpeedButton* ok_ = nullptr;
};

// The 32 x 32 picture for a box's icon flags; empty when the flags ask for none.
RawImage MessageBoxIcon(unsigned flags);

// A box is made wide enough for the window manager to show its whole caption.
// The caption's font and the frame's buttons are the window manager's and
// cannot be asked for, so the box assumes them: the caption in Liberation Sans
// Bold at 15 px, as wide as DejaVu Sans Bold 9 pt at 96 dpi (the widest default
// of the common window managers) with a little to spare, and beside it the
// room of the window's icon and four buttons of 24 px (a menu, shade, hide,
// maximise and close layout holds five; a box is offered fewer).
TFont MessageBoxCaptionFont();
constexpr int kMessageBoxCaptionRoom = 5 * 24;
// The narrowest client area that shows the caption whole: the backend's
// own measure where its window system's title bar is known
// (Backend::TitleBarWidth), else the assumption above.
int MessageBoxWidthForCaption(const std::string& caption);

}  // namespace vcl
