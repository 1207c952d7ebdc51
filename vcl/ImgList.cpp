/*
 * Holds equally sized pictures as separate pixel buffers and gives them out by index, drawn on a
 * canvas or lent to a bitmap. While a form is read, SetProperty only notes the strip's resource
 * name and count; Loaded later decodes the strip and LoadStrip cuts it, so Bitmap may come before
 * Width, Height or ImageCount. Each buffer's length follows from the size in force when it was
 * made.
 */
#include "vcl/ImgList.h"

#include <algorithm>

#include "vcl/ImageCodecs.h"
#include "vcl/Props.h"
#include "vcl/Resources.h"

namespace vcl {

TCustomImageList::TCustomImageList(TComponent* AOwner) : TComponent(AOwner) {}

void TCustomImageList::SetWidth(int width) {
    if (width == width_) return;
    if (width <= 0) throw EInvalidOperation("Invalid image size");
    width_ = width;
    // The buffers hold the old width times height; Draw would step through them with the new width
    // and could read past their end.
    images_.clear();
}

void TCustomImageList::SetHeight(int height) {
    if (height == height_) return;
    if (height <= 0) throw EInvalidOperation("Invalid image size");
    height_ = height;
    images_.clear();
}

void TCustomImageList::GetBitmap(int index, TBitmap* bitmap) const {
    if (bitmap == nullptr || index < 0 || index >= Count()) return;
    bitmap->Share(images_[static_cast<std::size_t>(index)], width_, height_);
}

void TCustomImageList::Draw(TCanvas* canvas, int x, int y, int index) const {
    if (canvas == nullptr || index < 0 || index >= Count()) return;
    const auto& image = *images_[static_cast<std::size_t>(index)];
    canvas->BlitImage({x, y, x + width_, y + height_}, image.data(), width_, height_, width_,
                      {0, 0, width_, height_}, false);
}

int TCustomImageList::Add(const TBitmap& image) {
    // Starts as opaque black, which is what padding shows: a 10 x 20 image in a 16 x 16 list fills
    // columns 0 to 9 and loses its last four rows.
    auto pixels = std::make_shared<std::vector<std::uint32_t>>(
        static_cast<std::size_t>(width_) * height_, 0xFF000000u);
    for (int y = 0; y < std::min(height_, image.Height()); ++y)
        std::copy_n(image.Pixels() + static_cast<std::size_t>(y) * image.Width(),
                    std::min(width_, image.Width()),
                    pixels->data() + static_cast<std::size_t>(y) * width_);
    images_.push_back(std::move(pixels));
    return Count() - 1;
}

void TCustomImageList::LoadStrip(const RawImage& strip, int count) {
    // Whole cells only: a 100 x 16 strip cut at 16 x 16 gives across 6 and down 1, and the last 4
    // columns are ignored.
    const int across = strip.width / width_;
    const int down = strip.height / height_;
    // A negative count, the default of stripCount_, takes every whole cell.
    if (count < 0) count = across * down;
    // Checked before the list is cleared, so a strip that does not fit leaves the old images in
    // place. It also keeps across from being zero in the division below.
    if (across <= 0 || count > across * down)
        throw EReadError("The image strip of " + std::to_string(strip.width) + " x " +
                         std::to_string(strip.height) + " does not hold " + std::to_string(count) +
                         " images of " + std::to_string(width_) + " x " + std::to_string(height_));
    images_.clear();
    for (int i = 0; i < count; ++i) {
        // With across 6 and 16 x 16 cells, image 8 is column 2 of row 1: x0 = 32, y0 = 16.
        const int x0 = (i % across) * width_, y0 = (i / across) * height_;
        auto pixels = std::make_shared<std::vector<std::uint32_t>>(
            static_cast<std::size_t>(width_) * height_);
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x)
                (*pixels)[static_cast<std::size_t>(y) * width_ + x] =
                    strip.pixels[static_cast<std::size_t>(y0 + y) * strip.width + x0 + x] |
                    0xFF000000u;
        images_.push_back(std::move(pixels));
    }
}

bool TCustomImageList::SetProperty(std::string_view name, const FormValue& value) {
    if (name == "Width") {
        SetWidth(PropInt(value));
    } else if (name == "Height") {
        SetHeight(PropInt(value));
    } else if (name == "Bitmap") {
        // The strip is cut in Loaded, once the image size is known; a missing
        // resource is reported now, against the line that names it.
        const std::string resource = PropResource(value);
        GetResource(resource);
        stripResource_ = resource;
    } else if (name == "ImageCount") {
        stripCount_ = PropInt(value);
        // Negative numbers are refused here because -1 is kept for "no count given".
        if (stripCount_ < 0) throw EReadError("invalid value " + DescribeValue(value));
    } else if (name == "AllocBy") {
        // This value and the next two are checked for their kind and then dropped; a wrong kind
        // still raises.
        PropInt(value);
    } else if (name == "BkColor") {
        PropColor(value);
    } else if (name == "Masked") {
        PropBool(value);
    } else {
        return false;
    }
    return true;
}

void TCustomImageList::Loaded() {
    if (stripResource_.empty()) return;
    const ResourceData res = GetResource(stripResource_);
    LoadStrip(DecodeBmp(res.data, res.size), stripCount_);
}

}  // namespace vcl
