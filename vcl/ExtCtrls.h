// Images, panels, bevels and the timer.
#pragma once

#include "vcl/Controls.h"
#include "vcl/backend/Backend.h"

namespace vcl {

class TImage : public TGraphicControl {
public:
    explicit TImage(TComponent* AOwner);
    const char* ClassName() const override { return "TImage"; }

    TPicture* Picture() { return &picture_; }
    // The picture's bitmap canvas. An empty picture first becomes a bitmap
    // of the control's size; a picture of another kind cannot be drawn on.
    TCanvas* Canvas();
    bool Stretch() const { return stretch_; }
    void SetStretch(bool stretch);
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool transparent);
    bool Center() const { return center_; }

    void Paint(TCanvas& canvas) override;
    bool SetProperty(std::string_view name, const FormValue& value) override;

private:
    TPicture picture_;
    bool stretch_ = false;
    bool transparent_ = false;
    bool center_ = false;
    bool autoSize_ = false;
};

enum class TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };

class TPanel : public TWinControl {
public:
    explicit TPanel(TComponent* AOwner);
    const char* ClassName() const override { return "TPanel"; }

    int BorderInset() const override;
    void PaintFrame(TCanvas& canvas) override;
    bool SetProperty(std::string_view name, const FormValue& value) override;

private:
    TBevelCut bevelOuter_ = TBevelCut::bvRaised;
    TBevelCut bevelInner_ = TBevelCut::bvNone;
    bool singleBorder_ = false;
    int borderWidth_ = 0;
};

enum class TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
enum class TBevelStyle { bsLowered, bsRaised };

class TBevel : public TGraphicControl {
public:
    explicit TBevel(TComponent* AOwner);
    const char* ClassName() const override { return "TBevel"; }
    TBevelShape Shape() const { return shape_; }
    void Paint(TCanvas& canvas) override;
    bool SetProperty(std::string_view name, const FormValue& value) override;

private:
    TBevelShape shape_ = TBevelShape::bsBox;
    TBevelStyle style_ = TBevelStyle::bsLowered;
};

// Ticks arrive as messages of the loop: only while the loop runs, never
// while disabled, a full interval after enabling, after an interval change
// and after each tick.
class TTimer : public TComponent {
public:
    explicit TTimer(TComponent* AOwner);
    ~TTimer() override;
    const char* ClassName() const override { return "TTimer"; }

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    unsigned Interval() const { return interval_; }
    void SetInterval(unsigned interval);
    TNotifyEvent OnTimer;

    // The loop's side: whether a tick can come, when, and delivering it.
    bool Armed() const { return enabled_ && interval_ > 0; }
    Millis Due() const { return due_; }
    void Tick();

    bool SetProperty(std::string_view name, const FormValue& value) override;
    bool SetEvent(std::string_view name, const THandler& handler) override;

private:
    void Restart();
    bool enabled_ = true;
    unsigned interval_ = 1000;
    Millis due_ = 0;
};

} // namespace vcl
