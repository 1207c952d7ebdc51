// Speed buttons: graphic buttons that never take the keyboard focus.
#pragma once

#include "vcl/Controls.h"

namespace vcl {

class TSpeedButton : public TGraphicControl {
public:
    explicit TSpeedButton(TComponent* AOwner);
    const char* ClassName() const override { return "TSpeedButton"; }
    bool Flat() const { return flat_; }
    bool MouseInControl() const { return hover_; }
    // Held down with the mouse still over it.
    bool Pressed() const { return pressed_ && inside_; }

    void Paint(TCanvas& canvas) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseEnter() override;
    void MouseLeave() override;
    void CancelMode() override;
    bool SetProperty(std::string_view name, const FormValue& value) override;

protected:
    void VisibleChanging() override;

private:
    bool flat_ = false;
    bool hover_ = false;
    bool pressed_ = false;
    bool inside_ = false;
};

}  // namespace vcl
