// Controls: things with a place on a form. Graphic controls paint on their
// parent's surface; windowed controls (TWinControl) hold children and always
// lie above the graphic controls of the same parent.
#pragma once

#include <string>
#include <vector>

#include "vcl/Classes.h"
#include "vcl/Graphics.h"

namespace vcl {

class TWinControl;
class TCustomForm;

enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

class TControl : public TComponent {
public:
    explicit TControl(TComponent* AOwner);
    ~TControl() override;
    const char* ClassName() const override { return "TControl"; }

    TWinControl* Parent() const { return parent_; }
    // Cheap kind tests: painting and mouse routing ask them for every
    // control, far too often for dynamic_cast.
    virtual TWinControl* AsWinControl() { return nullptr; }
    virtual const TWinControl* AsWinControl() const { return nullptr; }
    virtual const TCustomForm* AsForm() const { return nullptr; }
    virtual void SetParent(TWinControl* parent);

    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
    void SetTop(int v) { SetBounds(left_, v, width_, height_); }
    void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
    void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
    virtual void SetBounds(int left, int top, int width, int height);
    TRect BoundsRect() const { return {left_, top_, left_ + width_, top_ + height_}; }
    // The area children and paint use, in the control's own coordinates.
    virtual TRect ClientRect() const { return {0, 0, width_, height_}; }

    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    // Visible, and every parent up to the form visible too.
    bool Showing() const;
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);

    TAlign Align() const { return align_; }
    void SetAlign(TAlign align);

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    TFont& Font() { return font_; }
    void SetFont(const TFont& font);
    bool ParentFont() const { return parentFont_; }
    TColor Color() const { return color_; }
    void SetColor(TColor color);

    TNotifyEvent OnClick;

    // Marks the control's rectangle for repainting.
    void Invalidate();
    // The form the control lies on, or null.
    TCustomForm* GetParentForm() const;
    // The control's bounds in its form's client coordinates.
    TRect FormRect() const;

    // Painting with the canvas origin at the control's top-left corner and
    // the canvas clipped to what needs repainting.
    virtual void Paint(TCanvas&) {}

    // Mouse input, in the control's own coordinates.
    virtual void MouseDown(TMouseButton, TShiftState, int, int) {}
    virtual void MouseMove(TShiftState, int, int) {}
    virtual void MouseUp(TMouseButton, TShiftState, int, int) {}
    virtual void MouseEnter() {}
    virtual void MouseLeave() {}
    // The press in progress is abandoned without a release (a modal window
    // took the input): whatever it started goes back to rest, no click.
    virtual void CancelMode() {}
    virtual void Click();

    bool SetProperty(std::string_view name, const FormValue& value) override;
    bool SetEvent(std::string_view name, const THandler& handler) override;

protected:
    virtual void VisibleChanging() {}
    virtual void TextChanged() {}

private:
    friend class TWinControl;
    TWinControl* parent_ = nullptr;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    bool visible_ = true;
    bool enabled_ = true;
    TAlign align_ = TAlign::alNone;
    std::string caption_;
    TFont font_;
    bool parentFont_ = true;
    TColor color_ = clBtnFace;
    bool parentColor_ = false;
};

class TGraphicControl : public TControl {
public:
    using TControl::TControl;
    const char* ClassName() const override { return "TGraphicControl"; }
};

class TWinControl : public TControl {
public:
    explicit TWinControl(TComponent* AOwner);
    ~TWinControl() override;
    const char* ClassName() const override { return "TWinControl"; }
    TWinControl* AsWinControl() override { return this; }
    const TWinControl* AsWinControl() const override { return this; }

    int ControlCount() const { return static_cast<int>(controls_.size()); }
    TControl* Controls(int index) const { return controls_.at(index); }
    const std::vector<TControl*>& ControlList() const { return controls_; }

    // Width of the edge around the client area (a sunken border).
    virtual int BorderInset() const { return 0; }
    TRect ClientRect() const override;
    // Draws the edge and fills the client area, canvas origin at the control.
    virtual void PaintFrame(TCanvas& canvas);
    // Lays out aligned children after a resize.
    void AlignControls();
    // The visible, enabled child at a point of the client area (windowed
    // children first, topmost first); null when none.
    TControl* ControlAtPos(int x, int y) const;
    void SetBounds(int left, int top, int width, int height) override;

    bool SetProperty(std::string_view name, const FormValue& value) override;

protected:
    void DestroyControls();

private:
    friend class TControl;
    std::vector<TControl*> controls_;
    int tabOrder_ = -1;
};

}  // namespace vcl
