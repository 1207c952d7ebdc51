// Recognising the format; each format's decoder lives in vcl/codecs/.
#include "vcl/ImageCodecs.h"

#include "vcl/codecs/Decoding.h"

namespace vcl {

using codecs::Bytes;

GraphicFormat SniffGraphic(const std::uint8_t* data, std::size_t size) {
    const Bytes in(data, size);
    if (in.Has(0, 2) && in.U8(0) == 'B' && in.U8(1) == 'M') return GraphicFormat::Bmp;
    if (in.Has(0, 3) && in.U8(0) == 0xFF && in.U8(1) == 0xD8 && in.U8(2) == 0xFF)
        return GraphicFormat::Jpeg;
    // Icon or cursor directory with at least one entry.
    if (in.Has(0, 6) && in.U16(0) == 0 && (in.U16(2) == 1 || in.U16(2) == 2) && in.U16(4) != 0)
        return GraphicFormat::Ico;
    return GraphicFormat::Unknown;
}

}  // namespace vcl
