// libFuzzer target for the picture decoders: every input goes through every
// decoder. A clean refusal (a vcl::Exception) is fine; a crash, a sanitizer
// report, a leak or a picture whose pixel count does not match its size is
// not.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "vcl/ImageCodecs.h"
#include "vcl/System.h"

namespace {

void Check(const vcl::RawImage& image) {
    const bool sane = image.width >= 1 && image.height >= 1 &&
                      image.width <= vcl::kMaxGraphicSide && image.height <= vcl::kMaxGraphicSide &&
                      image.pixels.size() == static_cast<std::size_t>(image.width) *
                                                 static_cast<std::size_t>(image.height);
    if (!sane) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)vcl::SniffGraphic(data, size);
    try {
        Check(vcl::DecodeBmp(data, size));
    } catch (const vcl::Exception&) {
    }
    try {
        Check(vcl::DecodeIco(data, size));
    } catch (const vcl::Exception&) {
    }
    try {
        Check(vcl::DecodeJpeg(data, size));
    } catch (const vcl::Exception&) {
    }
    try {
        (void)vcl::ReadJpegInfo(data, size);
    } catch (const vcl::Exception&) {
    }
    return 0;
}
