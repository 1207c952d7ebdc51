// Colours, bitmaps, canvases and pictures. Pixels are 32-bit 0xAARRGGBB;
// colours (TColor) keep the library's 0x00BBGGRR order and its system colours.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vcl/Classes.h"
#include "vcl/RawImage.h"

namespace vcl {

struct FormValue;

using TColor = std::int32_t;
constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clNavy = 0x800000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clSkyBlue = 0xF0CAA6;
constexpr TColor clNone = 0x1FFFFFFF;
// System colours: the high byte marks an index into the system palette.
constexpr TColor clWindowText = static_cast<TColor>(0x80000008);
constexpr TColor clBtnFace = static_cast<TColor>(0x8000000F);
constexpr TColor clBtnShadow = static_cast<TColor>(0x80000010);
constexpr TColor clBtnText = static_cast<TColor>(0x80000012);
constexpr TColor clBtnHighlight = static_cast<TColor>(0x80000014);
constexpr TColor clWindow = static_cast<TColor>(0x80000005);

// The 0xFFRRGGBB pixel for a colour, system colours resolved.
std::uint32_t ColorToPixel(TColor color);
// Parses a colour name (clGray) or returns false.
bool ColorFromName(std::string_view name, TColor& color);

struct TPoint {
    int X = 0, Y = 0;
};

struct TRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    bool Contains(int x, int y) const { return x >= Left && x < Right && y >= Top && y < Bottom; }
    TRect Offset(int dx, int dy) const { return {Left + dx, Top + dy, Right + dx, Bottom + dy}; }
    bool operator==(const TRect&) const = default;
};
inline TRect Rect(int left, int top, int right, int bottom) {
    return {left, top, right, bottom};
}
TRect Intersect(const TRect& a, const TRect& b);
TRect Union(const TRect& a, const TRect& b);

enum class TBrushStyle { bsSolid, bsClear };
enum class TPenStyle { psSolid, psClear };
enum class TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

class TBrush {
public:
    TColor Color = clWhite;
    TBrushStyle Style = TBrushStyle::bsSolid;
};

class TPen {
public:
    TColor Color = clBlack;
    TPenStyle Style = TPenStyle::psSolid;
    int Width = 1;
};

class TFont {
public:
    std::string Name = "MS Sans Serif";
    int Height = -11;  // negative: character height in pixels
    TColor Color = clWindowText;
    unsigned Style = 0;  // TFontStyle bits
    int Charset = 1;     // DEFAULT_CHARSET; kept, the fonts are Unicode
    bool Bold() const { return (Style & static_cast<unsigned>(TFontStyle::fsBold)) != 0; }
    // Font.Name, Font.Height, Font.Color, Font.Style, Font.Charset.
    bool SetProperty(std::string_view name, const FormValue& value);
    bool operator==(const TFont&) const = default;
};

class TGraphic;

// Draws on a block of 32-bit pixels: a bitmap's own, or a window's
// framebuffer while a control paints. Coordinates are relative to the
// canvas origin; nothing is drawn outside the clip rectangle.
class TBitmap;

class TCanvas {
public:
    TBrush Brush;
    TPen Pen;
    TFont Font;

    // Called after each drawing operation with the rectangle it touched, in
    // canvas coordinates. A bitmap's canvas tells its bitmap instead.
    std::function<void(const TRect&)> OnChange;

    void FillRect(const TRect& rect);
    // Fills with the brush and outlines with the pen, right and bottom edges
    // exclusive.
    void Rectangle(int x1, int y1, int x2, int y2);
    void Rectangle(const TRect& r) { Rectangle(r.Left, r.Top, r.Right, r.Bottom); }
    // Plain copy; a destination of another size stretches (nearest pixel).
    void CopyRect(const TRect& dest, TCanvas& source, const TRect& sourceRect);
    void Draw(int x, int y, TGraphic* graphic);
    void StretchDraw(const TRect& rect, TGraphic* graphic);
    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    void TextOut(int x, int y, const std::string& text);
    // Draws text clipped to a rectangle, as labels and buttons do.
    void TextRect(const TRect& rect, int x, int y, const std::string& text);
    int TextWidth(const std::string& text);
    int TextHeight(const std::string& text);
    std::uint32_t Pixel(int x, int y) const;  // 0 outside
    void SetPixel(int x, int y, TColor color);

    // Library internals: what the canvas draws on.
    void Attach(std::uint32_t* pixels, int width, int height, int pitch);
    void SetOrigin(int x, int y) { originX_ = x, originY_ = y; }
    // Clip in target pixel coordinates (not canvas coordinates).
    void SetClip(const TRect& clip);
    TPoint Origin() const { return {originX_, originY_}; }
    // The clip in canvas coordinates.
    TRect ClipRect() const { return clip_.Offset(-originX_, -originY_); }
    // Blends premultiplied-free 0xAARRGGBB pixels: alpha 255 copies, 0 skips.
    // transparentPixel, when set, marks one colour as not drawn.
    void BlitImage(const TRect& dest, const std::uint32_t* pixels, int width, int height, int pitch,
                   const TRect& sourceRect, bool useAlpha,
                   const std::uint32_t* transparentPixel = nullptr);
    void BlendMask(int x, int y, const std::uint8_t* alpha, int width, int height,
                   std::uint32_t pixel);

private:
    void Changed(const TRect& r);
    void FillTarget(const TRect& targetRect, std::uint32_t pixel);
    // Every write goes through here first: a bitmap's pixels may be shared
    // with other bitmaps, and the canvas's bitmap then takes its own copy.
    void BeforeWrite();

    friend class TBitmap;
    TBitmap* bitmap_ = nullptr;  // the bitmap whose canvas this is, if any
    std::uint32_t* pixels_ = nullptr;
    int width_ = 0, height_ = 0, pitch_ = 0;
    int originX_ = 0, originY_ = 0;
    TRect clip_;
    TPoint penPos_;
};

// Any picture a TPicture can hold.
class TGraphic : public TObject {
public:
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    bool Empty() const { return Width() <= 0 || Height() <= 0; }
    bool Transparent = false;
    virtual class TBitmap* AsBitmap() { return nullptr; }
    // Draws the whole picture scaled into rect of the canvas.
    virtual void DrawTo(TCanvas& canvas, const TRect& rect) = 0;
    std::function<void()> OnChange;

protected:
    void Changed() {
        if (OnChange) OnChange();
    }
};

// Bitmaps that hold the same picture share its pixels until one of them is
// written (the board's cells are 600 copies of a few tiles); a write through
// the canvas or ScanLine gives the bitmap pixels of its own first.
class TBitmap : public TGraphic {
public:
    using PixelBuffer = std::shared_ptr<std::vector<std::uint32_t>>;

    TBitmap();
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    TBitmap* AsBitmap() override { return this; }
    // Throws EOutOfResources when the pixels cannot be allocated. New pixels
    // are white, as a fresh bitmap's are.
    void SetSize(int width, int height);
    void SetWidth(int width) { SetSize(width, height_); }
    void SetHeight(int height) { SetSize(width_, height); }
    TCanvas* Canvas() { return &canvas_; }
    // Pixels to write: the bitmap's own from then on, never shared again,
    // since whoever holds them may write at any time.
    std::uint32_t* ScanLine(int y);
    const std::uint32_t* Pixels() const { return pixels_ ? pixels_->data() : nullptr; }
    void Assign(const RawImage& image);
    void DrawTo(TCanvas& canvas, const TRect& rect) override;

    // Library internals: the bitmap becomes width x height pixels that it
    // shares with their other holders (an image list's picture). Throws as
    // SetSize does.
    void Share(const PixelBuffer& pixels, int width, int height);
    bool SharesPixelsWith(const TBitmap& other) const {
        return pixels_ != nullptr && pixels_ == other.pixels_;
    }

    // Tests replace this to make bitmap allocation fail, as it can when the
    // system runs out of resources.
    static std::function<bool(int width, int height)> AllocationHook;

private:
    friend class TCanvas;
    void Reattach();
    void CheckAllocation(int width, int height) const;
    // Takes a copy of shared pixels before they are written.
    void Unshare();
    // Shares without telling OnChange; false where the pixels must be copied.
    bool TakeShared(const PixelBuffer& pixels, int width, int height);
    int width_ = 0, height_ = 0;
    PixelBuffer pixels_;
    bool handedOut_ = false;  // ScanLine gave its pixels away
    TCanvas canvas_;
};

// A JPEG picture. Loading decodes it once, whole, which reports damaged data
// at once; it keeps the picture at its own size, stretched as any bitmap is
// wherever it is drawn, so that it is held once at every scaling factor.
class TJPEGImage : public TGraphic {
public:
    void LoadFromData(const std::uint8_t* data, std::size_t size);
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    void DrawTo(TCanvas& canvas, const TRect& rect) override;

private:
    std::vector<std::uint8_t> data_;
    int width_ = 0, height_ = 0;
    // The background is drawn in small pieces over and over, so the
    // decoded picture is kept.
    std::unique_ptr<TBitmap> picture_;
};

// An icon with an 8-bit alpha channel.
class TIcon : public TGraphic {
public:
    void LoadFromData(const std::uint8_t* data, std::size_t size);
    int Width() const override { return image_.width; }
    int Height() const override { return image_.height; }
    void DrawTo(TCanvas& canvas, const TRect& rect) override;
    const RawImage& Image() const { return image_; }

private:
    RawImage image_;
};

// Holds one graphic of any kind.
class TPicture : public TObject {
public:
    TGraphic* Graphic() const { return graphic_.get(); }
    void SetGraphic(std::unique_ptr<TGraphic> graphic);
    // The picture as a bitmap; any other content is replaced by an empty one.
    TBitmap* Bitmap();
    int Width() const { return graphic_ ? graphic_->Width() : 0; }
    int Height() const { return graphic_ ? graphic_->Height() : 0; }
    // Loads a built-in resource, choosing the graphic class by its content.
    void LoadFromResource(const std::string& name);
    void LoadFromData(const std::uint8_t* data, std::size_t size);
    std::function<void()> OnChange;

private:
    std::unique_ptr<TGraphic> graphic_;
};

// Decodes picture data of any supported kind into a new graphic.
std::unique_ptr<TGraphic> LoadGraphic(const std::uint8_t* data, std::size_t size);

}  // namespace vcl
