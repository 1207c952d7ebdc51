// The message box: a small modal window with an icon, lines of text and an
// OK button, answered by the button, Enter, Space, Escape or its Close button.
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

private:
    std::string text_;
    unsigned flags_;
    TSpeedButton* ok_ = nullptr;
};

// The 32 x 32 picture for a box's icon flags; empty when the flags ask for none.
RawImage MessageBoxIcon(unsigned flags);

} // namespace vcl
