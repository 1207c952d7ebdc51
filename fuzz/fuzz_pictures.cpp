// libFuzzer target for the loaders of built-in pictures above the decoders:
// a picture of any kind chosen by its content, an icon, and an image list
// cut from a strip, as the form reader loads them.
#include <cstddef>
#include <cstdint>

#include "vcl/Graphics.h"
#include "vcl/ImageCodecs.h"
#include "vcl/ImgList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        vcl::TPicture picture;
        picture.LoadFromData(data, size);
        vcl::TBitmap target;
        target.SetSize(40, 30);
        target.Canvas()->StretchDraw(vcl::Rect(0, 0, 40, 30), picture.Graphic());
    } catch (const vcl::Exception&) {
    }
    try {
        vcl::TImageList list(nullptr);
        list.SetWidth(15);
        list.SetHeight(15);
        list.LoadStrip(vcl::DecodeBmp(data, size), size > 0 ? data[0] % 16 : 8);
        vcl::TBitmap tile;
        for (int i = -1; i <= list.Count(); ++i) list.GetBitmap(i, &tile);
    } catch (const vcl::Exception&) {
    }
    return 0;
}
