/*
 * Paints pictures, bevelled panels and etched lines, and keeps the countdown for timers. The
 * visual classes hold their look in fields that SetProperty fills and the paint methods read;
 * names they do not know are passed on to the base class. A panel's border settings also decide
 * its client area, so they affect the layout of its children as well as the painting. A timer only
 * stores when it is next due: it registers with Application, which must therefore exist when a
 * timer is created and when it is destroyed.
 */
#include "vcl/ExtCtrls.h"

#include "vcl/Forms.h"
#include "vcl/Props.h"

namespace vcl {

// ---------------------------------------------------------------- TImage

TImage::TImage(TComponent* AOwner) : TGraphicControl(AOwner) {
    SetBounds(0, 0, 105, 105);
    // Capturing this is sound because picture_ is a member and its handler goes away together with
    // the image.
    picture_.OnChange = [this] { Invalidate(); };
}

// An image without a graphic gets a bitmap of the control's present size on first use, and a later
// resize of the control leaves that bitmap's size alone. A graphic of another kind throws, since
// it has no bitmap canvas to hand out.
TCanvas* TImage::Canvas() {
    if (picture_.Graphic() == nullptr) {
        auto bitmap = std::make_unique<TBitmap>();
        bitmap->SetSize(Width(), Height());
        picture_.SetGraphic(std::move(bitmap));
    }
    // Fetched again from the picture because the local pointer was moved away above.
    TBitmap* bitmap = picture_.Graphic()->AsBitmap();
    if (bitmap == nullptr)
        throw EInvalidOperation("Can only modify an image if it contains a bitmap");
    return bitmap->Canvas();
}

void TImage::SetStretch(bool stretch) {
    if (stretch == stretch_) return;
    stretch_ = stretch;
    Invalidate();
}

void TImage::SetTransparent(bool transparent) {
    if (transparent == transparent_) return;
    transparent_ = transparent;
    Invalidate();
}

void TImage::Paint(TCanvas& canvas) {
    TGraphic* graphic = picture_.Graphic();
    if (graphic == nullptr || graphic->Empty()) return;
    // Copied over at each paint, because the graphic may have been replaced since transparent_ was
    // set.
    graphic->Transparent = transparent_;
    if (stretch_) {
        // Stretching takes precedence over centring, as a stretched picture already fills the
        // control.
        canvas.StretchDraw(ClientRect(), graphic);
    } else if (center_) {
        // A graphic larger than the control gets a negative offset and loses the same amount on
        // both sides: 145 wide in a control of 105 starts at -20.
        canvas.Draw((Width() - graphic->Width()) / 2, (Height() - graphic->Height()) / 2, graphic);
    } else {
        canvas.Draw(0, 0, graphic);
    }
}

bool TImage::SetProperty(std::string_view name, const FormValue& value) {
    if (name == "Picture.Data") {
        picture_.LoadFromResource(PropResource(value));
    } else if (name == "Stretch") {
        SetStretch(PropBool(value));
    } else if (name == "Transparent") {
        SetTransparent(PropBool(value));
    } else if (name == "Center") {
        center_ = PropBool(value);
    } else if (name == "AutoSize") {
        autoSize_ = PropBool(value);
    } else {
        return TGraphicControl::SetProperty(name, value);
    }
    return true;
}

// ---------------------------------------------------------------- TPanel

TPanel::TPanel(TComponent* AOwner) : TWinControl(AOwner) { SetBounds(0, 0, 185, 41); }

int TPanel::BorderInset() const {
    // The sum must leave room for everything PaintFrame draws: 2 for the client edge and 1 for
    // each bevel, plus the plain border width. A border width of 3 with a single border and only
    // an outer bevel gives 3 + 2 + 1 = 6.
    int inset = borderWidth_ + (singleBorder_ ? 2 : 0);
    if (bevelOuter_ != TBevelCut::bvNone) ++inset;
    if (bevelInner_ != TBevelCut::bvNone) ++inset;
    return inset;
}

void TPanel::PaintFrame(TCanvas& canvas) {
    // The base class comes first because it fills the client area and draws the client edge; the
    // bevels then go on top.
    TWinControl::PaintFrame(canvas);
    // The bevels lie inside the client edge.
    int at = singleBorder_ ? 2 : 0;
    const int w = Width(), h = Height();
    canvas.Brush.Style = TBrushStyle::bsSolid;
    for (TBevelCut cut : {bevelOuter_, bevelInner_}) {
        // An absent bevel takes up no space, so the inner one moves out into its place.
        if (cut == TBevelCut::bvNone) continue;
        const bool raised = cut == TBevelCut::bvRaised;
        const TColor topLeft = raised ? clBtnHighlight : clBtnShadow;
        const TColor bottomRight = raised ? clBtnShadow : clBtnHighlight;
        canvas.Brush.Color = topLeft;
        canvas.FillRect({at, at, w - at, at + 1});
        canvas.FillRect({at, at, at + 1, h - at});
        // Drawn after the top and left lines, so the two corners they share take the bottom-right
        // colour.
        canvas.Brush.Color = bottomRight;
        canvas.FillRect({at, h - at - 1, w - at, h - at});
        canvas.FillRect({w - at - 1, at, w - at, h - at});
        ++at;
    }
}

bool TPanel::SetProperty(std::string_view name, const FormValue& value) {
    // Both bevel properties share this table, and its numbers are cast to TBevelCut, so they must
    // follow that enum.
    static const EnumTable kCuts = {
        {"bvNone", 0}, {"bvLowered", 1}, {"bvRaised", 2}, {"bvSpace", 3}};
    if (name == "BevelOuter") {
        bevelOuter_ = static_cast<TBevelCut>(PropEnum(value, kCuts));
    } else if (name == "BevelInner") {
        bevelInner_ = static_cast<TBevelCut>(PropEnum(value, kCuts));
    } else if (name == "BorderStyle") {
        singleBorder_ = PropEnum(value, {{"bsNone", 0}, {"bsSingle", 1}}) == 1;
    } else if (name == "BorderWidth") {
        borderWidth_ = PropInt(value);
    } else {
        return TWinControl::SetProperty(name, value);
    }
    // Each of these properties can change the inset and with it the client area, so aligned
    // children are laid out again before the repaint.
    AlignControls();
    Invalidate();
    return true;
}

// ---------------------------------------------------------------- TBevel

TBevel::TBevel(TComponent* AOwner) : TGraphicControl(AOwner) { SetBounds(0, 0, 50, 50); }

void TBevel::Paint(TCanvas& canvas) {
    // Light is taken to come from the top left: shadow followed by highlight looks sunken, and the
    // reverse looks raised.
    const TColor first = style_ == TBevelStyle::bsLowered ? clBtnShadow : clBtnHighlight;
    const TColor second = style_ == TBevelStyle::bsLowered ? clBtnHighlight : clBtnShadow;
    const int w = Width(), h = Height();
    canvas.Brush.Style = TBrushStyle::bsSolid;
    auto fill = [&](TColor c, TRect r) {
        canvas.Brush.Color = c;
        canvas.FillRect(r);
    };
    switch (shape_) {
        case TBevelShape::bsBottomLine:
            // Each line shape is two adjacent one-pixel strips along its edge. In a control 50
            // high, the bottom line fills rows 48 and 49.
            fill(first, {0, h - 2, w, h - 1});
            fill(second, {0, h - 1, w, h});
            break;
        case TBevelShape::bsTopLine:
            fill(first, {0, 0, w, 1});
            fill(second, {0, 1, w, 2});
            break;
        case TBevelShape::bsLeftLine:
            fill(first, {0, 0, 1, h});
            fill(second, {1, 0, 2, h});
            break;
        case TBevelShape::bsRightLine:
            fill(first, {w - 2, 0, w - 1, h});
            fill(second, {w - 1, 0, w, h});
            break;
        case TBevelShape::bsBox:
            fill(first, {0, 0, w, 1});
            fill(first, {0, 0, 1, h});
            fill(second, {0, h - 1, w, h});
            fill(second, {w - 1, 0, w, h});
            break;
        case TBevelShape::bsFrame:
            // Two outlines one pixel apart make a groove. The first colour stops a pixel short of
            // the right and bottom edges; the second runs just inside its top and left sides and
            // just outside its right and bottom ones.
            fill(first, {0, 0, w - 1, 1});
            fill(first, {0, 0, 1, h - 1});
            fill(first, {w - 2, 0, w - 1, h - 1});
            fill(first, {0, h - 2, w - 1, h - 1});
            fill(second, {1, 1, w - 2, 2});
            fill(second, {1, 1, 2, h - 2});
            fill(second, {w - 1, 0, w, h});
            fill(second, {0, h - 1, w, h});
            break;
        case TBevelShape::bsSpacer:
            // A spacer paints nothing and merely occupies its bounds.
            break;
    }
}

bool TBevel::SetProperty(std::string_view name, const FormValue& value) {
    if (name == "Shape") {
        shape_ = static_cast<TBevelShape>(PropEnum(value, {{"bsBox", 0},
                                                           {"bsFrame", 1},
                                                           {"bsTopLine", 2},
                                                           {"bsBottomLine", 3},
                                                           {"bsLeftLine", 4},
                                                           {"bsRightLine", 5},
                                                           {"bsSpacer", 6}}));
    } else if (name == "Style") {
        style_ = static_cast<TBevelStyle>(PropEnum(value, {{"bsLowered", 0}, {"bsRaised", 1}}));
    } else {
        return TGraphicControl::SetProperty(name, value);
    }
    Invalidate();
    return true;
}

// ---------------------------------------------------------------- TTimer

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner) {
    Application->RegisterTimer(this);
    Restart();
}

TTimer::~TTimer() { Application->UnregisterTimer(this); }

// With a backend the due time is a point on its clock: at 5000 an interval of 1000 gives 6000.
// Without one there is no clock to read, so the bare interval is stored, as if counting from zero.
void TTimer::Restart() { due_ = Application->HasBackend() ? Application->Now() + interval_ : interval_; }

void TTimer::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    // Enabling starts a full interval; whatever was left when the timer was disabled is not
    // resumed.
    if (enabled_) Restart();
}

void TTimer::SetInterval(unsigned interval) {
    if (interval == interval_) return;
    interval_ = interval;
    // A new interval discards the time already elapsed, so changing it repeatedly keeps putting
    // off the tick.
    if (enabled_) Restart();
}

// Counting restarts from the moment of delivery, not from the time that was due. With an interval
// of 1000, a tick due at 1000 but delivered at 1030 is followed by one due at 2030, so delays are
// not made up.
void TTimer::Tick() {
    // The next countdown starts as the tick is delivered.
    Restart();
    // Called last, so an interval or enabled state set by the handler is not overwritten by the
    // restart.
    if (OnTimer) OnTimer(this);
}

bool TTimer::SetProperty(std::string_view name, const FormValue& value) {
    if (name == "Enabled") {
        SetEnabled(PropBool(value));
    } else if (name == "Interval") {
        const int interval = PropInt(value);
        // The sign is checked before the cast, because -1 as an unsigned number would become an
        // enormous interval.
        if (interval < 0) throw EReadError("invalid value " + DescribeValue(value) +
                                           ", expected a non-negative interval");
        SetInterval(static_cast<unsigned>(interval));
    } else {
        // TComponent has no properties of its own to offer, so the answer is given here without
        // asking it.
        return false;
    }
    return true;
}

bool TTimer::SetEvent(std::string_view name, const THandler& handler) {
    if (name != "OnTimer") return false;
    // A key handler is refused here with a message that names the event, before std::get could
    // fail on it.
    if (!std::holds_alternative<TNotifyEvent>(handler))
        throw EReadError("handler has the wrong parameters for OnTimer");
    OnTimer = std::get<TNotifyEvent>(handler);
    return true;
}

} // namespace vcl
