#include "vcl/Text.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <climits>
#include <compare>
#include <map>
#include <memory>
#include <mutex>

#include "vcl/Resources.h"
#include "vcl/System.h"

namespace vcl {

namespace {

constexpr int kDefaultHeight = -11;
// Far beyond any screen; larger sizes would only make the rasteriser allocate
// gigabytes for one line.
constexpr int kMaxHeight = 2000;
// Forms use a handful of fonts; the limit only keeps a caller that walks
// through many sizes from growing the cache without end.
constexpr std::size_t kMaxCachedFonts = 64;

struct FontKey {
    // The resource's bytes, not its name: a test that swaps in other data
    // under the same name must get a font made from that data.
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    int height = 0;
    int style = 0;
    auto operator<=>(const FontKey&) const = default;
};

std::string TtfError(const std::string& what) {
    return what + ": " + TTF_GetError();
}

bool IsComicFace(const std::string& face) {
    static const std::string kComic = "comic sans ms";
    if (face.size() != kComic.size()) return false;
    for (std::size_t i = 0; i < face.size(); ++i) {
        char c = face[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kComic[i]) return false;
    }
    return true;
}

class FontCache {
public:
    ~FontCache() {
        Clear();
        if (ttfStarted_) TTF_Quit();
    }

    // The caller holds mutex.
    TTF_Font* Get(const FontSpec& request) {
        int height = request.height == 0 ? kDefaultHeight : request.height;
        if (height < -kMaxHeight || height > kMaxHeight)
            throw Exception("Font height " + std::to_string(request.height) + " is out of range");

        // The sans faces come with a real bold cut; the hand-written one is
        // emboldened by the rasteriser.
        const bool comic = IsComicFace(request.face);
        const char* name = comic ? "FONT_COMIC" : request.bold ? "FONT_SANS_BOLD" : "FONT_SANS";
        int style = TTF_STYLE_NORMAL;
        if (comic && request.bold) style |= TTF_STYLE_BOLD;
        if (request.italic) style |= TTF_STYLE_ITALIC;
        if (request.underline) style |= TTF_STYLE_UNDERLINE;

        ResourceData res = FindResource(name);
        FontKey key{res.data, res.size, height, style};
        auto it = fonts_.find(key);
        if (it != fonts_.end()) return it->second;

        if (!ttfStarted_) {
            if (TTF_Init() != 0) throw Exception(TtfError("Cannot start the font renderer"));
            ttfStarted_ = true;
        }
        if (fonts_.size() >= kMaxCachedFonts) Clear();

        // At the renderer's default 72 dpi one point is one pixel, so an em
        // height is the point size as it is.
        std::unique_ptr<TTF_Font, decltype(&TTF_CloseFont)> font(
            Open(name, res, height < 0 ? -height : height), &TTF_CloseFont);
        if (height > 0) FitCellHeight(font.get(), height);
        TTF_SetFontStyle(font.get(), style);
        TTF_SetFontHinting(font.get(), TTF_HINTING_NORMAL);
        fonts_.emplace(key, font.get());
        return font.release();
    }

    std::mutex mutex;

private:
    static TTF_Font* Open(const char* name, const ResourceData& res, int ptsize) {
        if (res.data == nullptr || res.size == 0 || res.size > INT_MAX)
            throw Exception(std::string("Font resource ") + name + " is empty or too large");
        SDL_RWops* rw = SDL_RWFromConstMem(res.data, static_cast<int>(res.size));
        if (rw == nullptr) throw Exception(std::string("Cannot read font ") + name);
        // The font takes the stream and closes it, also when opening fails.
        TTF_Font* font = TTF_OpenFontRW(rw, 1, ptsize);
        if (font == nullptr) throw Exception(TtfError(std::string("Cannot open font ") + name));
        return font;
    }

    // Sizes the font (opened at ptsize == cell) so that ascent plus descent
    // fill the cell. Whole point sizes step by two pixels of cell in some
    // faces, so the size is tuned through the resolution instead: the
    // largest one whose cell still fits.
    static void FitCellHeight(TTF_Font* font, int cell) {
        auto heightAt = [font, cell](int dpi) {
            if (TTF_SetFontSizeDPI(font, cell, dpi, dpi) != 0)
                throw Exception(TtfError("Cannot size the font"));
            return TTF_FontHeight(font);
        };
        // 72 dpi makes the em as tall as the cell; faces' cells run from
        // about one em to two, so a quarter of the em to four ems covers
        // every face there is.
        int low = 18, high = 288;
        if (heightAt(low) > cell) low = 1;
        while (low < high) {
            const int mid = (low + high + 1) / 2;
            if (heightAt(mid) <= cell) {
                low = mid;
            } else {
                high = mid - 1;
            }
        }
        heightAt(low);
    }

    void Clear() {
        for (auto& [key, font] : fonts_) TTF_CloseFont(font);
        fonts_.clear();
    }

    std::map<FontKey, TTF_Font*> fonts_;
    bool ttfStarted_ = false;
};

FontCache& Cache() {
    static FontCache cache;
    return cache;
}

}  // namespace

TextMask RenderText(const FontSpec& request, const std::string& utf8) {
    FontCache& cache = Cache();
    std::lock_guard lock(cache.mutex);
    TTF_Font* font = cache.Get(request);

    TextMask mask;
    mask.height = TTF_FontHeight(font);
    int width = 0, height = 0;
    if (TTF_SizeUTF8(font, utf8.c_str(), &width, &height) != 0)
        throw Exception(TtfError("Cannot measure text"));
    // The renderer refuses text without extent (empty, or only zero-width
    // characters); it simply draws nothing.
    if (width <= 0) return mask;

    std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> surface(
        TTF_RenderUTF8_Blended(font, utf8.c_str(), SDL_Color{255, 255, 255, 255}),
        &SDL_FreeSurface);
    if (!surface) throw Exception(TtfError("Cannot render text"));
    const SDL_PixelFormat* format = surface->format;
    if (format->BytesPerPixel != 4 || format->Amask == 0)
        throw Exception("The font renderer returned pixels without coverage");
    if (SDL_MUSTLOCK(surface.get()) && SDL_LockSurface(surface.get()) != 0)
        throw Exception(std::string("Cannot read rendered text: ") + SDL_GetError());

    mask.width = surface->w;
    mask.height = surface->h;
    mask.alpha.resize(static_cast<std::size_t>(mask.width) * mask.height);
    const auto* base = static_cast<const std::uint8_t*>(surface->pixels);
    for (int y = 0; y < mask.height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(base + y * surface->pitch);
        std::uint8_t* out = mask.alpha.data() + static_cast<std::size_t>(y) * mask.width;
        for (int x = 0; x < mask.width; ++x)
            out[x] = static_cast<std::uint8_t>(((row[x] & format->Amask) >> format->Ashift)
                                               << format->Aloss);
    }
    if (SDL_MUSTLOCK(surface.get())) SDL_UnlockSurface(surface.get());
    return mask;
}

int TextWidth(const FontSpec& request, const std::string& utf8) {
    FontCache& cache = Cache();
    std::lock_guard lock(cache.mutex);
    TTF_Font* font = cache.Get(request);
    int width = 0, height = 0;
    if (TTF_SizeUTF8(font, utf8.c_str(), &width, &height) != 0)
        throw Exception(TtfError("Cannot measure text"));
    return width;
}

int TextHeight(const FontSpec& request) {
    FontCache& cache = Cache();
    std::lock_guard lock(cache.mutex);
    return TTF_FontHeight(cache.Get(request));
}

}  // namespace vcl
