// JPEG through libjpeg. libjpeg reports errors by calling error_exit, which
// must not return; ours longjmps back to the reader, which then throws from
// its own frame, so no C++ exception ever crosses libjpeg's C frames. The
// frames a longjmp skips (libjpeg's and the callbacks below) hold no C++
// objects with destructors.
#include <algorithm>
#include <bit>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "vcl/codecs/Decoding.h"

// jpeglib.h needs <cstdio> included before it.
#include <jerror.h>
#include <jpeglib.h>

#if !defined(JCS_EXTENSIONS) || !defined(JCS_ALPHA_EXTENSIONS)
#error "libjpeg-turbo is needed: the decoder has it write 32-bit pixels (JCS_EXT_BGRA)"
#endif

namespace vcl {

using codecs::AllocateImage;
using codecs::CheckDimensions;
using codecs::kOpaque;
using codecs::Str;
using codecs::Where;

namespace {

// Keeps a tiny progressive file that declares a large picture from costing
// seconds: every scan walks the whole picture, however little data it has.
constexpr int kMaxJpegScans = 1000;
constexpr std::uint64_t kMaxJpegScanPixels = 100 * static_cast<std::uint64_t>(kMaxGraphicPixels);

struct JpegErrors {
    jpeg_error_mgr pub;  // first: libjpeg's pointer to it is a pointer to the whole
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool outOfMemory;  // the failure was a refused allocation, not bad data
};

JpegErrors* ErrorsOf(j_common_ptr cinfo) {
    return reinterpret_cast<JpegErrors*>(cinfo->err);
}

[[noreturn]] void JpegBail(j_common_ptr cinfo) {
    JpegErrors* errors = ErrorsOf(cinfo);
    (*cinfo->err->format_message)(cinfo, errors->message);
    errors->outOfMemory = cinfo->err->msg_code == JERR_OUT_OF_MEMORY;
    std::longjmp(errors->jump, 1);
}

void JpegErrorExit(j_common_ptr cinfo) {
    JpegBail(cinfo);
}

// libjpeg only warns about damaged data (a truncated file, corrupt entropy
// codes) and goes on with grey filler; such a picture is reported as damaged
// rather than shown half grey. Warnings about metadata are let through.
void JpegEmitMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) return;  // trace output
    switch (cinfo->err->msg_code) {
        case JWRN_ADOBE_XFORM:
        case JWRN_JFIF_MAJOR:
        case JWRN_BOGUS_ICC:
            ++cinfo->err->num_warnings;
            return;
        default:
            JpegBail(cinfo);
    }
}

void JpegProgress(j_common_ptr cinfo) {
    const auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    const std::uint64_t scans = static_cast<std::uint64_t>(d->input_scan_number);
    const std::uint64_t pixels = std::uint64_t{d->image_width} * d->image_height;
    if (scans > kMaxJpegScans || scans * pixels > kMaxJpegScanPixels) {
        JpegErrors* errors = ErrorsOf(cinfo);
        std::snprintf(errors->message, sizeof errors->message,
                      "%llu scans, too many for a %u x %u picture",
                      static_cast<unsigned long long>(scans), d->image_width, d->image_height);
        errors->outOfMemory = false;
        std::longjmp(errors->jump, 1);
    }
}

class JpegReader {
public:
    JpegReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {
        cinfo_.err = jpeg_std_error(&errors_.pub);
        errors_.pub.error_exit = JpegErrorExit;
        errors_.pub.emit_message = JpegEmitMessage;
        progress_.progress_monitor = JpegProgress;
    }
    // Safe in every state: on a never-created object it does nothing.
    ~JpegReader() { jpeg_destroy_decompress(&cinfo_); }
    JpegReader(const JpegReader&) = delete;
    JpegReader& operator=(const JpegReader&) = delete;

    // Reads the markers up to the first scan.
    void ReadHeader() {
        Guarded([this] {
            jpeg_create_decompress(&cinfo_);
            cinfo_.progress = &progress_;
            jpeg_mem_src(&cinfo_, data_, static_cast<unsigned long>(size_));
            jpeg_read_header(&cinfo_, TRUE);
        });
    }

    const jpeg_decompress_struct& Info() const { return cinfo_; }

    // The picture's size, checked against the limits, and the colour space
    // to decode to; both before any pixel memory is taken.
    void Prepare(const Where& where) {
        CheckDimensions(where, cinfo_.image_width, cinfo_.image_height);
        switch (cinfo_.jpeg_color_space) {
            case JCS_GRAYSCALE:
            case JCS_YCbCr:
            case JCS_RGB:
                // Pixels as TBitmap holds them, 0xAARRGGBB, alpha opaque;
                // the colours are those of JCS_RGB, byte for byte.
                cinfo_.out_color_space =
                    std::endian::native == std::endian::little ? JCS_EXT_BGRA : JCS_EXT_ARGB;
                break;
            case JCS_CMYK:
            case JCS_YCCK:
                cinfo_.out_color_space = JCS_CMYK;
                break;
            default:
                where.Unsupported("has " + Str(std::int64_t{cinfo_.num_components}) +
                                  " colour components of an unknown kind");
        }
    }

    // Decodes every row into pixels of the picture's size, a row of the
    // picture a row of them. Prepare must have run.
    void Decode(std::uint32_t* pixels) {
        std::vector<JSAMPLE> row;
        try {
            row.resize(std::size_t{cinfo_.image_width} * 4);
        } catch (const std::bad_alloc&) {
            throw EOutOfResources("Not enough memory to decode a JPEG row");
        }
        Guarded([this, pixels, &row] { DecodeRows(pixels, row.data()); });
    }

private:
    // Runs libjpeg calls with error_exit landing here. Nothing in this frame
    // changes between setjmp and a longjmp, so nothing can be clobbered.
    template <typename Body>
    void Guarded(const Body& body) {
        if (setjmp(errors_.jump) != 0) {
            if (errors_.outOfMemory)
                throw EOutOfResources(std::string("Not enough memory to decode a JPEG image: ") +
                                      errors_.message);
            throw EInvalidGraphic(std::string("JPEG image is damaged: ") + errors_.message);
        }
        body();
    }

    void DecodeRows(std::uint32_t* pixels, JSAMPLE* row) {
        jpeg_start_decompress(&cinfo_);
        const bool cmyk = cinfo_.out_color_space == JCS_CMYK;
        if (cinfo_.output_width != cinfo_.image_width ||
            cinfo_.output_height != cinfo_.image_height || cinfo_.output_components != 4)
            Bail("decoder output does not match the frame header");
        // Adobe's CMYK files store inverted values (0 = full ink); libjpeg
        // writes the Adobe marker on every CMYK file, so that is the common case.
        const bool inverted = cinfo_.saw_Adobe_marker;
        const std::size_t width = cinfo_.image_width;
        JSAMPROW rows[1] = {row};
        while (cinfo_.output_scanline < cinfo_.output_height) {
            std::uint32_t* out = pixels + width * cinfo_.output_scanline;
            // A memory source never suspends, so 0 rows means something broke.
            if (jpeg_read_scanlines(&cinfo_, rows, 1) != 1) Bail("no scanline was decoded");
            if (!cmyk) {
                for (std::size_t x = 0; x < width; ++x) {
                    std::uint32_t pixel;
                    std::memcpy(&pixel, row + 4 * x, 4);
                    out[x] = pixel | kOpaque;
                }
            } else {
                for (std::size_t x = 0; x < width; ++x) {
                    const JSAMPLE* p = row + 4 * x;
                    std::uint32_t c = p[0], m = p[1], y = p[2], k = p[3];
                    if (!inverted) {
                        c = 255 - c;
                        m = 255 - m;
                        y = 255 - y;
                        k = 255 - k;
                    }
                    const std::uint32_t r = (c * k + 127) / 255, g = (m * k + 127) / 255,
                                        b = (y * k + 127) / 255;
                    out[x] = kOpaque | r << 16 | g << 8 | b;
                }
            }
        }
        jpeg_finish_decompress(&cinfo_);
    }

    // Reports a failure of our own from inside a guarded body, the same way
    // libjpeg reports its own.
    [[noreturn]] void Bail(const char* what) {
        std::snprintf(errors_.message, sizeof errors_.message, "%s", what);
        errors_.outOfMemory = false;
        std::longjmp(errors_.jump, 1);
    }

    jpeg_decompress_struct cinfo_{};
    JpegErrors errors_{};
    jpeg_progress_mgr progress_{};
    const std::uint8_t* data_;
    std::size_t size_;
};

void CheckJpegInput(const Where& where, const std::uint8_t* data, std::size_t size) {
    if (data == nullptr || size == 0) where.Damaged("the data is empty");
    if (size > ULONG_MAX) where.Damaged("the data is larger than libjpeg can take");
}

}  // namespace

void DecodeJpegInto(const std::uint8_t* data, std::size_t size,
                    const std::function<std::uint32_t*(int width, int height)>& allocate) {
    const Where where{"JPEG image", "file"};
    CheckJpegInput(where, data, size);
    JpegReader reader(data, size);
    reader.ReadHeader();
    reader.Prepare(where);
    const int width = static_cast<int>(reader.Info().image_width);
    const int height = static_cast<int>(reader.Info().image_height);
    reader.Decode(allocate(width, height));
}

RawImage DecodeJpeg(const std::uint8_t* data, std::size_t size) {
    RawImage image;
    DecodeJpegInto(data, size, [&image](int width, int height) {
        image = AllocateImage(width, height);
        return image.pixels.data();
    });
    return image;
}

JpegInfo ReadJpegInfo(const std::uint8_t* data, std::size_t size) {
    CheckJpegInput(Where{"JPEG image", "file"}, data, size);
    JpegReader reader(data, size);
    reader.ReadHeader();
    const jpeg_decompress_struct& c = reader.Info();
    JpegInfo info;
    info.width = static_cast<int>(c.image_width);
    info.height = static_cast<int>(c.image_height);
    info.components = c.num_components;
    info.progressive = c.progressive_mode != 0;
    info.xDensity = c.X_density;
    info.yDensity = c.Y_density;
    info.densityUnit = c.density_unit;
    for (int i = 0; i < 3 && i < c.num_components; ++i) {
        info.hSamp[i] = c.comp_info[i].h_samp_factor;
        info.vSamp[i] = c.comp_info[i].v_samp_factor;
    }
    return info;
}

}  // namespace vcl
