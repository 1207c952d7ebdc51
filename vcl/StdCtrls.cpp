/*
 * Draws a label's single line of text and takes its settings from form values. Paint fills the box
 * unless the label is transparent, then places the caption by alignment; SetProperty asks for a
 * repaint after each name handled here and passes other names to the base class.
 */
#include "vcl/StdCtrls.h"

#include "vcl/Props.h"

namespace vcl {

TLabel::TLabel(TComponent* AOwner) : TGraphicControl(AOwner) { SetBounds(0, 0, 65, 17); }

void TLabel::Paint(TCanvas& canvas) {
    const TRect box = ClientRect();
    if (!transparent_) {
        canvas.Brush.Style = TBrushStyle::bsSolid;
        canvas.Brush.Color = Color();
        canvas.FillRect(box);
    }
    if (Caption().empty()) return;
    canvas.Font = Font();
    // Comes after the fill, which needs the solid brush.
    canvas.Brush.Style = TBrushStyle::bsClear;
    const int textWidth = canvas.TextWidth(Caption());
    int x = 0;
    // In a box 65 wide, text 25 wide starts at 20 when centred and at 40 when right-justified;
    // wider text gives a negative x.
    if (alignment_ == TAlignment::taCenter) x = (box.Width() - textWidth) / 2;
    if (alignment_ == TAlignment::taRightJustify) x = box.Width() - textWidth;
    // One line at the top of the box; what does not fit is cut off.
    canvas.TextRect(box, x, 0, Caption());
}

bool TLabel::SetProperty(std::string_view name, const FormValue& value) {
    if (name == "Alignment") {
        alignment_ = static_cast<TAlignment>(PropEnum(
            value, {{"taLeftJustify", 0}, {"taRightJustify", 1}, {"taCenter", 2}}));
    } else if (name == "AutoSize") {
        autoSize_ = PropBool(value);
    } else if (name == "Transparent") {
        transparent_ = PropBool(value);
    } else if (name == "Layout") {
        PropEnum(value, {{"tlTop", 0}, {"tlCenter", 1}, {"tlBottom", 2}});
    } else {
        return TGraphicControl::SetProperty(name, value);
    }
    Invalidate();
    return true;
}

} // namespace vcl
