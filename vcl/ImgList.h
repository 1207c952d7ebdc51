// Image lists: a row of equally sized images, drawn by index.
#pragma once

#include <vector>

#include "vcl/Classes.h"
#include "vcl/Graphics.h"

namespace vcl {

class TCustomImageList : public TComponent {
public:
    explicit TCustomImageList(TComponent* AOwner);
    const char* ClassName() const override { return "TCustomImageList"; }

    int Width() const { return width_; }
    int Height() const { return height_; }
    int Count() const { return static_cast<int>(images_.size()); }
    // Changing the size empties the list.
    void SetWidth(int width);
    void SetHeight(int height);

    // Sets the bitmap's size to the list's and gives it the image (shared
    // until either is written); does nothing for an index outside 0..Count-1.
    void GetBitmap(int index, TBitmap* bitmap) const;
    void Draw(TCanvas* canvas, int x, int y, int index) const;
    // Appends an image; it is cut or padded to the list's size.
    int Add(const TBitmap& image);
    // Takes count images from a strip, left to right, then row by row.
    void LoadStrip(const RawImage& strip, int count);
    void Clear() { images_.clear(); }

    bool SetProperty(std::string_view name, const FormValue& value) override;
    void Loaded() override;

private:
    int width_ = 16, height_ = 16;
    // Each image is lent to the bitmaps GetBitmap fills, never written.
    std::vector<TBitmap::PixelBuffer> images_;
    std::string stripResource_;
    int stripCount_ = -1;
};

class TImageList : public TCustomImageList {
public:
    using TCustomImageList::TCustomImageList;
    const char* ClassName() const override { return "TImageList"; }
};

}  // namespace vcl
