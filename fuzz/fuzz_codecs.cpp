// libFuzzer target for the picture decoders: every input goes through every
// decoder. A clean refusal (a vcl::Exception) is fine; a crash, a sanitizer
// report, a leak, a picture whose pixel count does not match its size, or a
// JPEG that loading and decoding judge differently is not.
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
    // Loading a JPEG only checks it, at a reduced size: it must refuse
    // exactly the data that decoding it whole refuses.
    enum class Outcome { Decoded, Refused, NoMemory };
    Outcome decoded = Outcome::Decoded, checked = Outcome::Decoded;
    try {
        Check(vcl::DecodeJpeg(data, size));
    } catch (const vcl::EInvalidGraphic&) {
        decoded = Outcome::Refused;
    } catch (const vcl::Exception&) {
        decoded = Outcome::NoMemory;
    }
    try {
        (void)vcl::CheckJpeg(data, size);
    } catch (const vcl::EInvalidGraphic&) {
        checked = Outcome::Refused;
    } catch (const vcl::Exception&) {
        checked = Outcome::NoMemory;
    }
    if (decoded != Outcome::NoMemory && checked != Outcome::NoMemory && decoded != checked)
        std::abort();
    try {
        std::uint32_t pixels[7 * 5];
        vcl::DecodeJpegStretched(data, size, pixels, 7, 5, 7);
    } catch (const vcl::Exception&) {
    }
    try {
        (void)vcl::ReadJpegInfo(data, size);
    } catch (const vcl::Exception&) {
    }
    return 0;
}
