// Labels.
#pragma once

#include "vcl/Controls.h"

namespace vcl {

// A label control whose alignment and transparency are set by SetProperty and read by Paint. The
// enumerators' order matters: the property table's numbers 0, 1 and 2 are cast straight to them.
enum class TAlignment { taLeftJustify, taRightJustify, taCenter };

class TLabel : public TGraphicControl {
public:
    explicit TLabel(TComponent* AOwner);
    const char* ClassName() const override { return "TLabel"; }
    TAlignment Alignment() const { return alignment_; }
    bool Transparent() const { return transparent_; }
    void Paint(TCanvas& canvas) override;
    bool SetProperty(std::string_view name, const FormValue& value) override;

private:
    TAlignment alignment_ = TAlignment::taLeftJustify;
    bool autoSize_ = true;
    bool transparent_ = false;
};

} // namespace vcl
