/*
 * Formats numbers for messages, holds picture dimensions to the size limits and reserves the pixel
 * memory. CheckDimensions has to pass before AllocateImage runs, because the allocation takes its
 * arguments as they come. Bad dimensions are thrown as EInvalidGraphic, a refused allocation as
 * EOutOfResources.
 */
#include "vcl/codecs/Decoding.h"

#include <cstdio>
#include <new>

namespace vcl::codecs {

std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

void CheckDimensions(const Where& where, std::int64_t width, std::int64_t height) {
    const std::string range = " (must be 1.." + Str(std::int64_t{kMaxGraphicSide}) + ")";
    if (width < 1 || width > kMaxGraphicSide)
        throw EInvalidGraphic(where.name + " has an invalid width of " + Str(width) + range);
    if (height < 1 || height > kMaxGraphicSide)
        throw EInvalidGraphic(where.name + " has an invalid height of " + Str(height) + range);
    // The sides are multiplied only after each passed its own range check, so an arbitrary 64-bit
    // value never reaches the product.
    if (width * height > kMaxGraphicPixels)
        throw EInvalidGraphic(where.name + " is too large: " + Str(width) + " x " + Str(height) +
                              " pixels, more than " + Str(kMaxGraphicPixels));
}

RawImage AllocateImage(int width, int height) {
    RawImage image;
    image.width = width;
    image.height = height;
    try {
        image.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    } catch (const std::bad_alloc&) {
        throw EOutOfResources("Not enough memory for a " + Str(std::int64_t{width}) + " x " +
                              Str(std::int64_t{height}) + " picture");
    }
    return image;
}

}  // namespace vcl::codecs
