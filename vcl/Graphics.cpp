/*
 * Turns drawing calls into writes on blocks of 32-bit pixels, and loads and holds the pictures
 * that are drawn there. A drawing call shifts its canvas coordinates by the origin, cuts them to
 * the clip, lets BeforeWrite give a bitmap its own copy of shared pixels, writes, and then reports
 * through Changed. Bitmaps share a reference-counted buffer until one is written, while each
 * bitmap's canvas caches a raw pointer into it, so whatever replaces the buffer must refresh that
 * pointer. Bitmaps, JPEG pictures and icons all reach a canvas through BlitImage. LoadGraphic
 * picks the class from the data, and TPicture owns the result and passes its change notices on.
 */
#include "vcl/Graphics.h"

#include <algorithm>
#include <cstdlib>

#include "vcl/FormParser.h"
#include "vcl/ImageCodecs.h"
#include "vcl/Props.h"
#include "vcl/Resources.h"
#include "vcl/Text.h"

namespace vcl {

// ---------------------------------------------------------------- colours

std::uint32_t ColorToPixel(TColor color) {
    // System colours are negative as a TColor; the unsigned copy keeps the shifts and masks below
    // free of sign bits.
    std::uint32_t c = static_cast<std::uint32_t>(color);
    // The whole high byte must be 0x80, and the low byte is then the palette index: clBtnFace,
    // 0x8000000F, gives index 0x0F and so 0xFFD4D0C8.
    if ((c & 0xFF000000u) == 0x80000000u) {
        // The classic system palette: the exact shades are ours to choose.
        switch (c & 0xFF) {
            case 0x05:
                return 0xFFFFFFFF;  // window
            case 0x08:
                return 0xFF000000;  // window text
            case 0x0F:
                return 0xFFD4D0C8;  // button face
            case 0x10:
                return 0xFF808080;  // button shadow
            case 0x12:
                return 0xFF000000;  // button text
            case 0x14:
                return 0xFFFFFFFF;  // button highlight
            // An index without a shade here becomes opaque black.
            default:
                return 0xFF000000;
        }
    }
    // Has to come before the channels are split: 0x1FFFFFFF has all three low bytes set and would
    // otherwise come out white.
    if (color == clNone) return 0xFF000000;
    // Red sits in the lowest byte of a TColor but in the third byte of a pixel, so the two ends
    // swap: clSkyBlue, 0xF0CAA6, becomes 0xFFA6CAF0.
    const std::uint32_t r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

// The match is exact and case-sensitive. On false, color keeps the value the caller gave it.
bool ColorFromName(std::string_view name, TColor& color) {
    static const struct {
        const char* name;
        TColor color;
    } kNames[] = {
        {"clBlack", clBlack},     {"clMaroon", clMaroon},
        {"clGreen", clGreen},     {"clNavy", clNavy},
        {"clGray", clGray},       {"clSilver", clSilver},
        {"clRed", clRed},         {"clLime", clLime},
        {"clYellow", clYellow},   {"clBlue", clBlue},
        {"clFuchsia", clFuchsia}, {"clAqua", clAqua},
        {"clWhite", clWhite},     {"clSkyBlue", clSkyBlue},
        {"clNone", clNone},       {"clWindowText", clWindowText},
        {"clBtnFace", clBtnFace}, {"clBtnShadow", clBtnShadow},
        {"clBtnText", clBtnText}, {"clBtnHighlight", clBtnHighlight},
        {"clWindow", clWindow},
    };
    for (const auto& n : kNames)
        if (name == n.name) {
            color = n.color;
            return true;
        }
    return false;
}

TRect Intersect(const TRect& a, const TRect& b) {
    TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
            std::min(a.Bottom, b.Bottom)};
    // Rectangles that do not meet would give negative sizes; they all become {0, 0, 0, 0}, so
    // loops from Top to Bottom run zero times.
    if (r.IsEmpty()) return {};
    return r;
}

TRect Union(const TRect& a, const TRect& b) {
    // An empty rectangle adds nothing. Without these two tests a default {0, 0, 0, 0} would
    // stretch the union to the origin.
    if (a.IsEmpty()) return b;
    if (b.IsEmpty()) return a;
    return {std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
            std::max(a.Bottom, b.Bottom)};
}

// Returns false for a name it does not know and leaves the font as it was.
bool TFont::SetProperty(std::string_view name, const FormValue& value) {
    if (name == "Name") {
        Name = PropString(value);
    } else if (name == "Height") {
        Height = PropInt(value);
    } else if (name == "Color") {
        Color = PropColor(value);
    } else if (name == "Charset") {
        Charset = PropCharset(value);
    } else if (name == "Style") {
        // The numbers must equal the TFontStyle bits, since Bold and SpecOf test Style against
        // that enum.
        Style = PropSet(value,
                        {{"fsBold", 1}, {"fsItalic", 2}, {"fsUnderline", 4}, {"fsStrikeOut", 8}});
    } else {
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- canvas

void TCanvas::Changed(const TRect& r) {
    // A bitmap's notice carries no area, so the rectangle is dropped on this path, and the
    // canvas's own OnChange is not called.
    if (bitmap_ != nullptr) {
        bitmap_->Changed();
    } else if (OnChange) {
        OnChange(r);
    }
}

// Unsharing can move pixels_ to a new buffer, so callers work out their row pointers after this
// call. They call it once they know that something will be written, which spares a copy when all
// is clipped away.
void TCanvas::BeforeWrite() {
    if (bitmap_ != nullptr) bitmap_->Unshare();
}

// The pitch counts pixels, not bytes. The clip is reset to the whole target, so a narrower one
// must be set after attaching; origin and pen position stay.
void TCanvas::Attach(std::uint32_t* pixels, int width, int height, int pitch) {
    pixels_ = pixels;
    width_ = width;
    height_ = height;
    pitch_ = pitch;
    clip_ = {0, 0, width, height};
}

// The drawing code has no other bounds check on what it writes, so the clip must stay within the
// target.
void TCanvas::SetClip(const TRect& clip) {
    clip_ = Intersect(clip, {0, 0, width_, height_});
}

// Takes target coordinates, with the origin already added, and leaves the call of Changed to its
// callers. An unattached canvas has an empty clip and returns before its null pointer is used.
void TCanvas::FillTarget(const TRect& targetRect, std::uint32_t pixel) {
    TRect r = Intersect(targetRect, clip_);
    if (r.IsEmpty()) return;
    BeforeWrite();
    for (int y = r.Top; y < r.Bottom; ++y)
        std::fill_n(pixels_ + static_cast<std::size_t>(y) * pitch_ + r.Left, r.Width(), pixel);
}

void TCanvas::FillRect(const TRect& rect) {
    if (Brush.Style == TBrushStyle::bsClear) return;
    FillTarget(rect.Offset(originX_, originY_), ColorToPixel(Brush.Color));
    // Reports the rectangle as asked for, before clipping and in canvas coordinates.
    Changed(rect);
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2) {
    // Corners may come in any order. Rectangle(10, 10, 0, 0) with a pen of width 1 fills 1 to 8 in
    // both directions and outlines at 0 and 9.
    if (x2 < x1) std::swap(x1, x2);
    if (y2 < y1) std::swap(y1, y2);
    const TRect outer{x1, y1, x2, y2};
    const bool outline = Pen.Style != TPenStyle::psClear && Pen.Width > 0;
    const int w = outline ? Pen.Width : 0;
    // The fill leaves out the band the pen will cover. If the pen leaves no interior, the inset
    // rectangle is inverted and FillTarget drops it.
    if (Brush.Style != TBrushStyle::bsClear)
        FillTarget(TRect{x1 + w, y1 + w, x2 - w, y2 - w}.Offset(originX_, originY_),
                   ColorToPixel(Brush.Color));
    if (outline) {
        const std::uint32_t p = ColorToPixel(Pen.Color);
        const int ox = originX_, oy = originY_;
        // The four strips overlap at the corners, which does not show because the pen colour is
        // written opaque.
        FillTarget(TRect{x1, y1, x2, y1 + w}.Offset(ox, oy), p);
        FillTarget(TRect{x1, y2 - w, x2, y2}.Offset(ox, oy), p);
        FillTarget(TRect{x1, y1, x1 + w, y2}.Offset(ox, oy), p);
        FillTarget(TRect{x2 - w, y1, x2, y2}.Offset(ox, oy), p);
    }
    Changed(outer);
}

void TCanvas::BlitImage(const TRect& dest, const std::uint32_t* src, int srcW, int srcH,
                        int srcPitch, const TRect& srcRect, bool useAlpha,
                        const std::uint32_t* transparentPixel) {
    if (dest.IsEmpty() || srcRect.IsEmpty() || pixels_ == nullptr) return;
    const TRect target = dest.Offset(originX_, originY_);
    const TRect r = Intersect(target, clip_);
    if (r.IsEmpty()) return;
    BeforeWrite();
    // The scale comes from the full target, not from the clipped part, so a partial repaint shows
    // the same source pixels as a full one.
    const int dw = target.Width(), dh = target.Height();
    const int sw = srcRect.Width(), sh = srcRect.Height();
    const bool same = dw == sw && dh == sh;
    for (int y = r.Top; y < r.Bottom; ++y) {
        const int dy = y - target.Top;
        // Stretching two rows to four gives source rows 0, 0, 1, 1: the last is 3 * 2 / 4 = 1. The
        // product is taken in 64 bits so that large sizes do not overflow.
        const int sy =
            srcRect.Top + (same ? dy : static_cast<int>(static_cast<long long>(dy) * sh / dh));
        // The source rectangle may reach beyond the source; target pixels that fall there keep
        // what they had.
        if (sy < 0 || sy >= srcH) continue;
        std::uint32_t* out = pixels_ + static_cast<std::size_t>(y) * pitch_;
        const std::uint32_t* in = src + static_cast<std::size_t>(sy) * srcPitch;
        // At equal size with nothing to test per pixel, a row is copied in one go, alpha bytes
        // included.
        if (same && !useAlpha && transparentPixel == nullptr) {
            const int sx0 = srcRect.Left + (r.Left - target.Left);
            // lo and hi bound the columns that exist in the source. With sx0 = -2, a row of 5 and
            // srcW = 10, lo is 2 and hi is 5, so the first two target columns stay and three
            // pixels are copied.
            const int lo = std::max(0, -sx0);
            const int hi = std::min(r.Width(), srcW - sx0);
            if (hi > lo) std::copy_n(in + sx0 + lo, hi - lo, out + r.Left + lo);
            continue;
        }
        // Target column x shows source column (x - target.Left) * sw / dw,
        // stepped from one column to the next rather than divided at each.
        const long long first = static_cast<long long>(r.Left - target.Left) * sw;
        // Clipping starts at or right of target.Left, so first is not negative and the remainder
        // lies in 0 to dw - 1. As part is also below dw, one carry per step is enough. Five
        // columns shown in three give 0, 1, 3, as 0/3, 5/3 and 10/3 do.
        long long column = srcRect.Left + first / dw, remainder = first % dw;
        const long long whole = sw / dw, part = sw % dw;
        for (int x = r.Left; x < r.Right; ++x) {
            // The column is taken and the step made before any of the skips below; a continue
            // ahead of the step would shift the rest of the row.
            const long long sx = column;
            column += whole;
            remainder += part;
            if (remainder >= dw) {
                remainder -= dw;
                ++column;
            }
            if (sx < 0 || sx >= srcW) continue;
            const std::uint32_t s = in[sx];
            // The alpha byte is masked out of the comparison, so only red, green and blue decide
            // whether a pixel is transparent.
            if (transparentPixel != nullptr && ((s ^ *transparentPixel) & 0xFFFFFF) == 0) continue;
            if (!useAlpha) {
                out[x] = s | 0xFF000000u;
                continue;
            }
            const std::uint32_t a = s >> 24;
            if (a == 0) continue;
            if (a == 255) {
                out[x] = s;
                continue;
            }
            const std::uint32_t d = out[x];
            // Adding 127 rounds to the nearest value instead of down. The result stays within a
            // byte: at most (255 * 255 + 127) / 255 = 255.
            auto mix = [a](std::uint32_t sc, std::uint32_t dc) {
                return (sc * a + dc * (255 - a) + 127) / 255;
            };
            out[x] = 0xFF000000u | (mix((s >> 16) & 0xFF, (d >> 16) & 0xFF) << 16) |
                     (mix((s >> 8) & 0xFF, (d >> 8) & 0xFF) << 8) | mix(s & 0xFF, d & 0xFF);
        }
    }
    Changed(dest);
}

// The mask holds one coverage byte per pixel, width bytes per row without padding. The colour's
// own alpha is ignored, and each pixel written ends up opaque.
void TCanvas::BlendMask(int x, int y, const std::uint8_t* alpha, int width, int height,
                        std::uint32_t pixel) {
    const TRect target = TRect{x, y, x + width, y + height}.Offset(originX_, originY_);
    const TRect r = Intersect(target, clip_);
    // An empty intersection needs no copy of shared pixels, and the loops below then do nothing.
    if (!r.IsEmpty()) BeforeWrite();
    const std::uint32_t sr = (pixel >> 16) & 0xFF, sg = (pixel >> 8) & 0xFF, sb = pixel & 0xFF;
    for (int ty = r.Top; ty < r.Bottom; ++ty) {
        const std::uint8_t* a = alpha + static_cast<std::size_t>(ty - target.Top) * width;
        std::uint32_t* out = pixels_ + static_cast<std::size_t>(ty) * pitch_;
        for (int tx = r.Left; tx < r.Right; ++tx) {
            const std::uint32_t k = a[tx - target.Left];
            if (k == 0) continue;
            const std::uint32_t d = out[tx];
            auto mix = [k](std::uint32_t sc, std::uint32_t dc) {
                return (sc * k + dc * (255 - k) + 127) / 255;
            };
            out[tx] = 0xFF000000u | (mix(sr, (d >> 16) & 0xFF) << 16) |
                      (mix(sg, (d >> 8) & 0xFF) << 8) | mix(sb, d & 0xFF);
        }
    }
    Changed({x, y, x + width, y + height});
}

void TCanvas::CopyRect(const TRect& dest, TCanvas& source, const TRect& sourceRect) {
    if (source.pixels_ == nullptr) return;
    // The source rectangle is in the source canvas's own coordinates.
    const TRect from = sourceRect.Offset(source.originX_, source.originY_);
    // One whole bitmap onto another of its size takes the same pixels
    // without copying them.
    const TRect whole{0, 0, width_, height_};
    // Sharing replaces the whole buffer, so origin, clip and both rectangles must cover exactly
    // the whole bitmap. TakeShared looks at the receiver's handedOut_ flag only, hence the test of
    // the source's here. It stands last because it changes the bitmap as soon as it succeeds.
    if (bitmap_ != nullptr && source.bitmap_ != nullptr && source.bitmap_ != bitmap_ &&
        !source.bitmap_->handedOut_ && dest.Offset(originX_, originY_) == whole && from == whole &&
        clip_ == whole && source.width_ == width_ && source.height_ == height_ &&
        bitmap_->TakeShared(source.bitmap_->pixels_, width_, height_)) {
        Changed(dest);
        return;
    }
    // Compares buffers, not canvases: two bitmaps that still share pixels also take the buffered
    // path below.
    if (source.pixels_ != pixels_) {
        BlitImage(dest, source.pixels_, source.width_, source.height_, source.pitch_, from, false);
        return;
    }
    // Within one picture (scrolling) the areas may overlap: read the source
    // rows before any of them is written.
    const int top = std::clamp(from.Top, 0, source.height_);
    // Using top as the lower limit keeps the row count from going negative when the source
    // rectangle is inverted or lies outside.
    const int bottom = std::clamp(from.Bottom, top, source.height_);
    std::vector<std::uint32_t> rows(static_cast<std::size_t>(bottom - top) * source.width_);
    for (int y = top; y < bottom; ++y)
        std::copy_n(source.pixels_ + static_cast<std::size_t>(y) * source.pitch_, source.width_,
                    rows.data() + static_cast<std::size_t>(y - top) * source.width_);
    // Row 0 of the copy is source row top, so the rectangle moves up by that much. With from.Top =
    // -3, top is 0, nothing moves, and BlitImage skips the three missing rows.
    BlitImage(dest, rows.data(), source.width_, bottom - top, source.width_, from.Offset(0, -top),
              false);
}

void TCanvas::Draw(int x, int y, TGraphic* graphic) {
    if (graphic == nullptr || graphic->Empty()) return;
    graphic->DrawTo(*this, {x, y, x + graphic->Width(), y + graphic->Height()});
}

void TCanvas::StretchDraw(const TRect& rect, TGraphic* graphic) {
    if (graphic == nullptr || graphic->Empty()) return;
    graphic->DrawTo(*this, rect);
}

void TCanvas::MoveTo(int x, int y) {
    penPos_ = {x, y};
}

void TCanvas::LineTo(int x, int y) {
    // Bresenham; the end point itself is not drawn.
    if (Pen.Style != TPenStyle::psClear) {
        const std::uint32_t p = ColorToPixel(Pen.Color);
        // From (0, 0) to (3, 1), dx is 3, dy is -1 and err starts at 2; the loop draws (0, 0), (1,
        // 0) and (2, 1), then stops at the end point.
        int x0 = penPos_.X, y0 = penPos_.Y;
        const int dx = std::abs(x - x0), sx = x0 < x ? 1 : -1;
        const int dy = -std::abs(y - y0), sy = y0 < y ? 1 : -1;
        int err = dx + dy;
        while (x0 != x || y0 != y) {
            FillTarget(TRect{x0, y0, x0 + 1, y0 + 1}.Offset(originX_, originY_), p);
            // Both tests use the error as it was before this step, so one pass can move in x and y
            // together and make a diagonal step.
            const int e2 = 2 * err;
            if (e2 >= dy) err += dy, x0 += sx;
            if (e2 <= dx) err += dx, y0 += sy;
        }
    }
    // The right and bottom edges are exclusive, hence the + 1. This must run before penPos_ moves,
    // as it needs the start of the line.
    Changed({std::min(penPos_.X, x), std::min(penPos_.Y, y), std::max(penPos_.X, x) + 1,
             std::max(penPos_.Y, y) + 1});
    // The next line starts here and draws this point, so joined lines leave no gap.
    penPos_ = {x, y};
}

namespace {
// Drawing and measuring both build their request here, so TextWidth and TextHeight measure with
// the same font settings that TextOut draws with.
FontSpec SpecOf(const TFont& font) {
    FontSpec result;
    result.face = font.Name;
    result.height = font.Height;
    result.bold = font.Bold();
    result.italic = (font.Style & static_cast<unsigned>(TFontStyle::fsItalic)) != 0;
    result.underline = (font.Style & static_cast<unsigned>(TFontStyle::fsUnderline)) != 0;
    return result;
}
}  // namespace

void TCanvas::TextOut(int x, int y, const std::string& text) {
    const TextMask mask = RenderText(SpecOf(Font), text);
    // The background goes first because BlendMask mixes the text colour with the pixels already
    // there.
    if (Brush.Style != TBrushStyle::bsClear)
        FillTarget(TRect{x, y, x + mask.width, y + mask.height}.Offset(originX_, originY_),
                   ColorToPixel(Brush.Color));
    if (mask.width > 0)
        BlendMask(x, y, mask.alpha.data(), mask.width, mask.height, ColorToPixel(Font.Color));
    Changed({x, y, x + mask.width, y + mask.height});
}

void TCanvas::TextRect(const TRect& rect, int x, int y, const std::string& text) {
    const TRect saved = clip_;
    // Narrows the current clip instead of replacing it, so text cannot escape the area a control
    // may paint. The rectangle is shifted because clip_ is in target coordinates.
    clip_ = Intersect(clip_, rect.Offset(originX_, originY_));
    // Text that is clipped away entirely is not rendered and sends no change notice.
    if (!clip_.IsEmpty()) TextOut(x, y, text);
    clip_ = saved;
}

int TCanvas::TextWidth(const std::string& text) {
    return vcl::TextWidth(SpecOf(Font), text);
}
// The height depends on the font alone, so the text is ignored.
int TCanvas::TextHeight(const std::string&) {
    return vcl::TextHeight(SpecOf(Font));
}

// Returns the stored 0xAARRGGBB pixel, not a TColor. The clip does not limit reading.
std::uint32_t TCanvas::Pixel(int x, int y) const {
    const int tx = x + originX_, ty = y + originY_;
    if (pixels_ == nullptr || tx < 0 || ty < 0 || tx >= width_ || ty >= height_) return 0;
    return pixels_[static_cast<std::size_t>(ty) * pitch_ + tx];
}

void TCanvas::SetPixel(int x, int y, TColor color) {
    FillTarget(TRect{x, y, x + 1, y + 1}.Offset(originX_, originY_), ColorToPixel(color));
    Changed({x, y, x + 1, y + 1});
}

// ---------------------------------------------------------------- bitmap

std::function<bool(int, int)> TBitmap::AllocationHook;

TBitmap::TBitmap() {
    // Through this link the canvas unshares the bitmap's pixels before writing and reports changes
    // to the bitmap.
    canvas_.bitmap_ = this;
}

// The limit is 67,108,864 pixels, or 256 MiB at four bytes each; 8192 x 8192 is just allowed. The
// 64-bit product keeps huge sizes from wrapping round to small ones.
void TBitmap::CheckAllocation(int width, int height) const {
    if (static_cast<long long>(width) * height > 64LL * 1024 * 1024 ||
        (AllocationHook && !AllocationHook(width, height)))
        throw EOutOfResources("Out of system resources: cannot create a bitmap of " +
                              std::to_string(width) + " x " + std::to_string(height));
}

void TBitmap::SetSize(int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    // An unchanged size keeps the pixels, even shared ones, and sends no notice. Callers about to
    // overwrite the pixels must therefore call Unshare themselves.
    if (width == width_ && height == height_) return;
    CheckAllocation(width, height);
    // The new buffer is complete before any member changes, so an exception leaves the bitmap as
    // it was. Going from 4 x 4 to 6 x 2 keeps the top-left 4 x 2 and leaves columns 4 and 5 white.
    auto fresh = std::make_shared<std::vector<std::uint32_t>>(
        static_cast<std::size_t>(width) * height, 0xFFFFFFFFu);
    for (int y = 0; y < std::min(height, height_); ++y)
        std::copy_n(pixels_->data() + static_cast<std::size_t>(y) * width_, std::min(width, width_),
                    fresh->data() + static_cast<std::size_t>(y) * width);
    pixels_ = std::move(fresh);
    width_ = width;
    height_ = height;
    // The canvas still points into the old buffer until this call, which also resets its clip.
    Reattach();
    Changed();
}

// Rows run from the top without padding, so ScanLine(0) reaches the whole picture. y must be a
// valid row. Writing through the pointer sends no notice, and a later change of size leaves the
// pointer stale.
std::uint32_t* TBitmap::ScanLine(int y) {
    Unshare();
    handedOut_ = true;
    return pixels_ ? pixels_->data() + static_cast<std::size_t>(y) * width_ : nullptr;
}

void TBitmap::Unshare() {
    if (pixels_ == nullptr || pixels_.use_count() == 1) return;
    // The copy is an allocation like any other, so even a simple drawing call on a shared bitmap
    // can throw EOutOfResources.
    CheckAllocation(width_, height_);
    pixels_ = std::make_shared<std::vector<std::uint32_t>>(*pixels_);
    // Only the pixels move: a canvas keeps its clip and origin mid-drawing.
    canvas_.pixels_ = pixels_->data();
}

bool TBitmap::TakeShared(const PixelBuffer& pixels, int width, int height) {
    // Pixels handed out may be written behind the bitmap's back, and a
    // bitmap whose pixels were handed out must keep them where they are.
    if (handedOut_ || pixels == nullptr || width < 1 || height < 1 ||
        pixels->size() != static_cast<std::size_t>(width) * height)
        return false;
    // Nothing is allocated here, but a new size must pass the same check as in SetSize. It comes
    // before the members change, so a refusal leaves the bitmap intact.
    if (width != width_ || height != height_) CheckAllocation(width, height);
    // Taking another reference raises the use count, which makes Unshare copy for whichever holder
    // writes first.
    pixels_ = pixels;
    width_ = width;
    height_ = height;
    Reattach();
    return true;
}

void TBitmap::Share(const PixelBuffer& pixels, int width, int height) {
    if (!TakeShared(pixels, width, height)) {
        SetSize(width, height);
        // SetSize does nothing when the size already fits, so the buffer may still belong to other
        // bitmaps too.
        Unshare();
        if (pixels != nullptr)
            std::copy_n(pixels->data(),
                        std::min(pixels->size(), static_cast<std::size_t>(width) * height),
                        pixels_->data());
    }
    Changed();
}

void TBitmap::Reattach() {
    canvas_.Attach(pixels_ ? pixels_->data() : nullptr, width_, height_, width_);
}

void TBitmap::Assign(const RawImage& image) {
    SetSize(image.width, image.height);
    // Needed when the size did not change and the old pixels are still shared. The copy below
    // relies on the image holding no more than width * height pixels.
    Unshare();
    std::copy(image.pixels.begin(), image.pixels.end(), pixels_->data());
    Changed();
}

void TBitmap::DrawTo(TCanvas& canvas, const TRect& rect) {
    if (Transparent && width_ > 0 && height_ > 0) {
        // The bottom-left pixel names the transparent colour.
        const std::uint32_t key = Pixels()[static_cast<std::size_t>(height_ - 1) * width_];
        canvas.BlitImage(rect, Pixels(), width_, height_, width_, {0, 0, width_, height_}, false,
                         &key);
        return;
    }
    canvas.BlitImage(rect, Pixels(), width_, height_, width_, {0, 0, width_, height_}, false);
}

// ---------------------------------------------------------------- JPEG, icon

namespace {
// The whole picture decoded straight into a bitmap of its size.
std::unique_ptr<TBitmap> DecodedJpeg(const std::uint8_t* data, std::size_t size) {
    auto decoded = std::make_unique<TBitmap>();
    // The decoder reports the size through the callback and gets the bitmap's own memory to write
    // to, so no second full-size buffer is needed here. ScanLine also marks the pixels as handed
    // out, which keeps them from being shared.
    DecodeJpegInto(data, size, [&decoded](int width, int height) {
        decoded->SetSize(width, height);
        return decoded->ScanLine(0);
    });
    return decoded;
}
}  // namespace

void TJPEGImage::LoadFromData(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> bytes(data, data + size);
    // The old picture goes before the new one is decoded, so that the two
    // are never held at once; if the new one is refused, the old data stays
    // and is decoded again when drawn.
    picture_.reset();
    std::unique_ptr<TBitmap> decoded = DecodedJpeg(data, size);
    // Data and size change only once decoding has succeeded, so they describe the same picture
    // even after a failed load.
    data_.swap(bytes);
    width_ = decoded->Width();
    height_ = decoded->Height();
    picture_ = std::move(decoded);
    Changed();
}

void TJPEGImage::DrawTo(TCanvas& canvas, const TRect& rect) {
    if (rect.IsEmpty() || Empty()) return;
    // A load that failed took the picture before it; the data is still
    // there and checked.
    if (picture_ == nullptr) picture_ = DecodedJpeg(data_.data(), data_.size());
    picture_->DrawTo(canvas, rect);
}

void TIcon::LoadFromData(const std::uint8_t* data, std::size_t size) {
    // If decoding throws, the assignment does not happen and the previous image stays.
    image_ = DecodeIco(data, size);
    Changed();
}

void TIcon::DrawTo(TCanvas& canvas, const TRect& rect) {
    canvas.BlitImage(rect, image_.pixels.data(), image_.width, image_.height, image_.width,
                     {0, 0, image_.width, image_.height}, true);
}

// ---------------------------------------------------------------- picture

std::unique_ptr<TGraphic> LoadGraphic(const std::uint8_t* data, std::size_t size) {
    // Goes by the content of the data. Each branch fills its graphic before returning it, and a
    // decoder that throws leaves nothing behind, as the unique_ptr frees the unfinished object.
    switch (SniffGraphic(data, size)) {
        case GraphicFormat::Jpeg: {
            auto jpeg = std::make_unique<TJPEGImage>();
            jpeg->LoadFromData(data, size);
            return jpeg;
        }
        case GraphicFormat::Bmp: {
            auto bitmap = std::make_unique<TBitmap>();
            bitmap->Assign(DecodeBmp(data, size));
            return bitmap;
        }
        case GraphicFormat::Ico: {
            auto icon = std::make_unique<TIcon>();
            icon->LoadFromData(data, size);
            return icon;
        }
        default:
            throw EInvalidGraphic("Unknown picture format");
    }
}

void TPicture::SetGraphic(std::unique_ptr<TGraphic> graphic) {
    // Destroys the previous graphic, so pointers obtained earlier from Graphic or Bitmap are no
    // longer valid. A null graphic empties the picture.
    graphic_ = std::move(graphic);
    if (graphic_) {
        // Replaces any handler the graphic had. It looks up the picture's OnChange at each call,
        // so a handler set later is used too; it captures this, so the picture must outlive the
        // graphic.
        graphic_->OnChange = [this] {
            if (OnChange) OnChange();
        };
    }
    if (OnChange) OnChange();
}

TBitmap* TPicture::Bitmap() {
    // AsBitmap serves as the type test: it returns null for the graphics that are not bitmaps.
    if (graphic_ != nullptr && graphic_->AsBitmap() != nullptr) return graphic_->AsBitmap();
    // The new bitmap is 0 x 0, and the swap fires OnChange. The picture keeps ownership of the
    // pointer returned.
    SetGraphic(std::make_unique<TBitmap>());
    return static_cast<TBitmap*>(graphic_.get());
}

void TPicture::LoadFromData(const std::uint8_t* data, std::size_t size) {
    // Loading finishes before SetGraphic runs, so data that is refused leaves the current graphic
    // in place.
    SetGraphic(LoadGraphic(data, size));
}

void TPicture::LoadFromResource(const std::string& name) {
    const ResourceData res = GetResource(name);
    LoadFromData(res.data, res.size);
}

}  // namespace vcl
