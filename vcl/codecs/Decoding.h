// What every decoder of vcl/ImageCodecs.h shares: numbers in messages, the
// messages that name the picture, bounded reads of the input, the size
// limits and the pixel memory. Internal to the decoders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "vcl/ImageCodecs.h"
#include "vcl/System.h"

namespace vcl::codecs {

inline std::string Str(std::uint64_t value) {
    return std::to_string(value);
}
inline std::string Str(std::int64_t value) {
    return std::to_string(value);
}

std::string Hex(std::uint32_t value);

// Names the picture in messages ("BMP image", "ICO image (picture 2 of 3)")
// and the stretch of data whose end a read may run past ("file", "picture").
struct Where {
    std::string name;
    const char* region;

    [[noreturn]] void Damaged(const std::string& what) const {
        throw EInvalidGraphic(name + " is damaged: " + what);
    }
    [[noreturn]] void Unsupported(const std::string& what) const {
        throw EInvalidGraphic(name + " " + what + ", which is not supported");
    }
    [[noreturn]] void RunsPastEnd(const std::string& what, std::uint64_t needs,
                                  std::uint64_t has) const {
        Damaged(what + " runs past the end of the " + region + " (needs " + Str(needs) +
                " bytes, has " + Str(has) + ")");
    }
};

// A stretch of input. Has() is the one bounds check every read goes through;
// it works in 64 bits and subtracts instead of adding, so no offset from a
// header can wrap around.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size)
        : data_(data), size_(data != nullptr ? size : 0) {}

    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    bool Has(std::uint64_t offset, std::uint64_t length) const {
        return offset <= size_ && length <= size_ - offset;
    }
    Bytes From(std::uint64_t offset) const {
        Check(offset, 0);
        return Bytes(data_ + offset, size_ - offset);
    }
    Bytes Part(std::uint64_t offset, std::uint64_t length) const {
        Check(offset, length);
        return Bytes(data_ + offset, length);
    }
    std::uint8_t U8(std::uint64_t offset) const {
        Check(offset, 1);
        return data_[offset];
    }
    std::uint16_t U16(std::uint64_t offset) const {
        Check(offset, 2);
        return static_cast<std::uint16_t>(data_[offset] | data_[offset + 1] << 8);
    }
    std::uint32_t U32(std::uint64_t offset) const {
        Check(offset, 4);
        return static_cast<std::uint32_t>(data_[offset]) |
               static_cast<std::uint32_t>(data_[offset + 1]) << 8 |
               static_cast<std::uint32_t>(data_[offset + 2]) << 16 |
               static_cast<std::uint32_t>(data_[offset + 3]) << 24;
    }
    std::int32_t I32(std::uint64_t offset) const { return static_cast<std::int32_t>(U32(offset)); }

private:
    // Callers check sizes first so that they can say what is missing; this is
    // the backstop that keeps a slip in that from turning into a wild read.
    void Check(std::uint64_t offset, std::uint64_t length) const {
        if (!Has(offset, length))
            throw EInvalidGraphic("Picture data is damaged: read out of bounds");
    }

    const std::uint8_t* data_;
    std::size_t size_;
};

// Refuses a size outside kMaxGraphicSide and kMaxGraphicPixels.
void CheckDimensions(const Where& where, std::int64_t width, std::int64_t height);

// Dimensions must have passed CheckDimensions.
RawImage AllocateImage(int width, int height);

constexpr std::uint32_t kOpaque = 0xFF000000u;

}  // namespace vcl::codecs
