/*
 * Keeps the tree of controls on a form and turns changes to them into repaint requests. The tree
 * is separate from ownership: parent_ and the parent's controls_ list are two halves of one link
 * and must change together. Most setters ignore an unchanged value, store the new one and call
 * Invalidate, which climbs the parent chain to the form and hands it the control's rectangle in
 * form coordinates. Resizing a windowed control lays out its aligned children, and ControlAtPos
 * walks the same tree downwards to find what lies under a point.
 */
#include "vcl/Controls.h"

#include <algorithm>

#include "vcl/Forms.h"
#include "vcl/Props.h"

namespace vcl {

// ---------------------------------------------------------------- TControl

TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {}

TControl::~TControl() {
    if (parent_ != nullptr) {
        // Invalidate() ignores a control on its way out, but what it covered
        // must still be repainted.
        if (!parent_->Destroying() && visible_ && width_ > 0 && height_ > 0) {
            // parent_ must still be set here, because both GetParentForm and FormRect walk up
            // through it. Virtual calls on this object now reach TControl's own versions, so the
            // rectangle comes from the stored bounds.
            TCustomForm* form = GetParentForm();
            if (form != nullptr && !form->Destroying()) form->InvalidateClient(FormRect());
        }
        auto& list = parent_->controls_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        parent_ = nullptr;
    }
    ForgetControl(this);
}

void TControl::SetParent(TWinControl* parent) {
    if (parent == parent_) return;
    if (parent_ != nullptr) {
        // Both calls come before parent_ changes: Invalidate finds the form through the old
        // parent, and afterwards the area left behind could no longer be located.
        Invalidate();
        ForgetControl(this);
        auto& list = parent_->controls_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    parent_ = parent;
    if (parent_ != nullptr) {
        parent_->controls_.push_back(this);
        // The parent's font is taken at the moment of joining. A control whose own font was set
        // has parentFont_ cleared and keeps it.
        if (parentFont_) font_ = parent_->Font();
        if (align_ != TAlign::alNone) parent_->AlignControls();
        Invalidate();
    }
}

void TControl::SetBounds(int left, int top, int width, int height) {
    // Clamping comes before the comparison, so asking for width -5 on a control already 0 wide
    // counts as no change.
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (left == left_ && top == top_ && width == width_ && height == height_) return;
    // The old place is marked before the fields change and the new one after. Moving a 20 wide
    // control from Left 10 to Left 50 marks 10 to 30 and then 50 to 70; without the first call the
    // old image would stay on the form.
    Invalidate();
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    Invalidate();
}

bool TControl::Showing() const {
    if (!visible_) return false;
    for (const TWinControl* p = parent_; p != nullptr; p = p->parent_)
        if (!p->visible_) return false;
    // A control without a parent shows only if it is itself a form.
    return parent_ != nullptr || AsForm() != nullptr;
}

void TControl::SetVisible(bool visible) {
    if (visible == visible_) return;
    // Runs while visible_ still has its old value, so an override can tell from Visible() which
    // way the change goes.
    VisibleChanging();
    // Invalidate while showing, so that hiding repaints what lies under it.
    if (visible_) Invalidate();
    visible_ = visible;
    if (visible_) Invalidate();
}

void TControl::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    Invalidate();
}

void TControl::SetAlign(TAlign align) {
    if (align == align_) return;
    align_ = align;
    // No Invalidate is needed here, since SetBounds marks both places if the layout moves the
    // control. Going back to alNone leaves the control at the bounds it last had.
    if (parent_ != nullptr) parent_->AlignControls();
}

void TControl::SetCaption(const std::string& caption) {
    if (caption == caption_) return;
    caption_ = caption;
    TextChanged();
    Invalidate();
}

void TControl::SetFont(const TFont& font) {
    font_ = font;
    // Clearing the flag keeps a later SetParent from replacing this font with the parent's.
    parentFont_ = false;
    Invalidate();
}

void TControl::SetColor(TColor color) {
    if (color == color_) return;
    color_ = color;
    parentColor_ = false;
    Invalidate();
}

TCustomForm* TControl::GetParentForm() const {
    const TControl* c = this;
    while (c->parent_ != nullptr) c = c->parent_;
    // AsForm exists only as a const method, hence the cast. The result is null when the topmost
    // control is not a form.
    return const_cast<TCustomForm*>(c->AsForm());
}

TRect TControl::FormRect() const {
    if (AsForm() != nullptr) return ClientRect();
    TRect r = BoundsRect();
    // Each windowed parent adds its position and its border, because a child's coordinates start
    // inside that border. A control at Left 5 in a panel at Left 20 with an inset of 1 lies at 26
    // on the form. The loop stops at the form, whose client area is the origin.
    for (const TWinControl* p = parent_; p != nullptr && p->AsForm() == nullptr;
         p = p->parent_) {
        const int inset = p->BorderInset();
        r = r.Offset(p->left_ + inset, p->top_ + inset);
    }
    return r;
}

void TControl::Invalidate() {
    // Visibility is not tested here, so callers such as SetVisible decide when a hidden control's
    // area needs marking.
    if (width_ <= 0 || height_ <= 0 || Destroying()) return;
    TCustomForm* form = GetParentForm();
    // No window yet: its creation repaints everything (InvalidateClient).
    if (form == nullptr || form->Destroying() || !form->HandleAllocated()) return;
    if (form == this) {
        form->InvalidateClient(ClientRect());
        return;
    }
    form->InvalidateClient(FormRect());
}

void TControl::Click() {
    if (OnClick) OnClick(this);
}

// Values go through the ordinary setters, so a property read from a form gets the same clamping,
// layout and repainting as one set by the program.
bool TControl::SetProperty(std::string_view name, const FormValue& value) {
    if (name == "Left") {
        SetLeft(PropInt(value));
    } else if (name == "Top") {
        SetTop(PropInt(value));
    } else if (name == "Width") {
        SetWidth(PropInt(value));
    } else if (name == "Height") {
        SetHeight(PropInt(value));
    } else if (name == "Visible") {
        SetVisible(PropBool(value));
    } else if (name == "Enabled") {
        SetEnabled(PropBool(value));
    } else if (name == "Align") {
        // The numbers are cast straight to TAlign, so this table and the enum must keep the same
        // order.
        SetAlign(static_cast<TAlign>(PropEnum(value, {{"alNone", 0},
                                                      {"alTop", 1},
                                                      {"alBottom", 2},
                                                      {"alLeft", 3},
                                                      {"alRight", 4},
                                                      {"alClient", 5}})));
    } else if (name == "Caption") {
        SetCaption(PropString(value));
    } else if (name == "Color") {
        SetColor(PropColor(value));
    } else if (name == "ParentColor") {
        parentColor_ = PropBool(value);
    } else if (name == "ParentFont") {
        parentFont_ = PropBool(value);
    } else if (name.substr(0, 5) == "Font.") {
        // The prefix is cut off, so "Font.Height" reaches the font as "Height". An unknown name
        // returns before parentFont_ is cleared.
        if (!font_.SetProperty(name.substr(5), value)) return false;
        parentFont_ = false;
        Invalidate();
    } else {
        return false;
    }
    return true;
}

bool TControl::SetEvent(std::string_view name, const THandler& handler) {
    if (name != "OnClick") return false;
    // Checked before std::get, which would otherwise throw std::bad_variant_access instead of an
    // error naming the event.
    if (!std::holds_alternative<TNotifyEvent>(handler))
        throw EReadError("handler has the wrong parameters for OnClick");
    OnClick = std::get<TNotifyEvent>(handler);
    return true;
}

// ---------------------------------------------------------------- TWinControl

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

TWinControl::~TWinControl() {
    // Sets the flag for a control deleted without Free as well. The children must go now:
    // controls_ ceases to exist before ~TComponent frees owned components, and a child still
    // pointing to this parent would reach into the dead list.
    MarkDestroying();
    DestroyControls();
}

void TWinControl::DestroyControls() {
    // A windowed control takes its child controls with it, last first,
    // whoever owns them.
    while (!controls_.empty()) {
        // The child is unlinked before it is freed, so its destructor does not search this list
        // while it is being emptied. The loop also ends if Free returns early for a child already
        // being destroyed. A child with another owner removes itself from that owner in
        // ~TComponent.
        TControl* child = controls_.back();
        controls_.pop_back();
        child->parent_ = nullptr;
        Free(child);
    }
}

TRect TWinControl::ClientRect() const {
    const int inset = BorderInset();
    // The origin is the inner corner of the border, so only the size shrinks: width 100 with an
    // inset of 2 gives 96. A control narrower than its borders gets 0, not a negative width.
    return {0, 0, std::max(0, Width() - 2 * inset), std::max(0, Height() - 2 * inset)};
}

void TWinControl::PaintFrame(TCanvas& canvas) {
    const int inset = BorderInset();
    // The canvas origin is the control's outer corner, so the client rectangle is shifted in by
    // the border.
    const TRect client = ClientRect().Offset(inset, inset);
    if (inset >= 2) {
        // The sunken client edge: shadow and dark shadow outside, highlight
        // and light inside on the bottom-right.
        const int w = Width(), h = Height();
        canvas.Pen.Style = TPenStyle::psClear;
        canvas.Brush.Style = TBrushStyle::bsSolid;
        auto line = [&](TColor c, int l, int t, int r, int b) {
            canvas.Brush.Color = c;
            canvas.FillRect({l, t, r, b});
        };
        line(clBtnShadow, 0, 0, w - 1, 1);
        line(clBtnShadow, 0, 0, 1, h - 1);
        line(clBlack, 1, 1, w - 2, 2);
        line(clBlack, 1, 1, 2, h - 2);
        line(clBtnHighlight, 0, h - 1, w, h);
        line(clBtnHighlight, w - 1, 0, w, h);
        line(clBtnFace, 1, h - 2, w - 1, h - 1);
        line(clBtnFace, w - 2, 1, w - 1, h - 1);
    }
    canvas.Brush.Style = TBrushStyle::bsSolid;
    canvas.Brush.Color = Color();
    canvas.FillRect(client);
}

void TWinControl::AlignControls() {
    const TRect client = ClientRect();
    // Each alClient child receives the whole client area, so several of them overlap. A windowed
    // child that changes size lays out its own children in turn.
    for (TControl* c : controls_)
        if (c->Align() == TAlign::alClient)
            c->SetBounds(client.Left, client.Top, client.Width(), client.Height());
}

void TWinControl::SetBounds(int left, int top, int width, int height) {
    // Compared before the base call, which overwrites the old size. A plain move needs no new
    // layout, because children are placed relative to this control.
    const bool resized = width != Width() || height != Height();
    TControl::SetBounds(left, top, width, height);
    if (resized) AlignControls();
}

// Searches backwards because later children lie on top. Windowed children are tried first, with a
// recursive search inside the one that is hit.
TControl* TWinControl::ControlAtPos(int x, int y) const {
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
        TWinControl* w = (*it)->AsWinControl();
        if (w == nullptr || !w->Visible() || !w->BoundsRect().Contains(x, y)) continue;
        // A disabled windowed child blocks the point: nothing beneath it is found. At a deeper
        // level this null makes the search settle on the enclosing control.
        if (!w->Enabled()) return nullptr;
        const int inset = w->BorderInset();
        // The point is converted to the child's client coordinates: x 50 over a child at Left 20
        // with an inset of 2 becomes 28. A point on its border or on an empty spot yields the
        // child itself.
        if (TControl* inner = w->ControlAtPos(x - w->Left() - inset, y - w->Top() - inset))
            return inner;
        return w;
    }
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
        TControl* c = *it;
        if (c->AsWinControl() != nullptr) continue;
        // Unlike a windowed control, a disabled graphic control is passed over, and one beneath it
        // can be found.
        if (c->Visible() && c->Enabled() && c->BoundsRect().Contains(x, y)) return c;
    }
    return nullptr;
}

bool TWinControl::SetProperty(std::string_view name, const FormValue& value) {
    if (name == "TabOrder") {
        tabOrder_ = PropInt(value);
        return true;
    }
    if (name == "TabStop") {
        // The value is read but not stored; returning true tells the form reader that the name is
        // known.
        PropBool(value);
        return true;
    }
    return TControl::SetProperty(name, value);
}

} // namespace vcl
