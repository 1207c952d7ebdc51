// The floor bench/web.mjs holds the game's start against in the browser: the
// least a page of ours must do before its first frame, built as the game is
// (the same compile and link options, WebPage.js, ASYNCIFY by the same kind of
// list). It makes one canvas of the game's size through the page side the
// game uses, puts one picture on it, the game's first one in outline (the
// dark ground, the grey board, the black preview box, the white rules), and
// then waits for input in the awaited promise the game's loop waits in.
#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>

#include <cstdint>
#include <vector>

// clang-format off
EM_JS(void, bare_show, (const unsigned char* rgba, int width, int height), {
    KirpalPage.attach();
    KirpalPage.newWindow(1, width, height, width, height, 0, false, "bare page", "");
    KirpalPage.setVisible(1, true, 1);
    KirpalPage.layout();
    KirpalPage.put(1, new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4), 0, 0, width,
                   height);
});
EM_ASYNC_JS(void, bare_wait, (double ms), { await KirpalPage.wait(ms); });
// clang-format on

namespace {

constexpr int kWidth = 390, kHeight = 470;

struct Rect {
    int left, top, right, bottom;
};

void Fill(std::vector<std::uint8_t>& rgba, Rect r, std::uint32_t colour) {
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * kWidth + x) * 4];
            p[0] = static_cast<std::uint8_t>(colour >> 16);
            p[1] = static_cast<std::uint8_t>(colour >> 8);
            p[2] = static_cast<std::uint8_t>(colour);
            p[3] = 0xFF;
        }
}

}  // namespace

int main() {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(kWidth) * kHeight * 4);
    Fill(rgba, {0, 0, kWidth, kHeight}, 0x1C1C1C);
    Fill(rgba, {8, 8, 312, 462}, 0xFFFFFF);
    Fill(rgba, {9, 9, 311, 461}, 0x808080);
    Fill(rgba, {312, 33, kWidth, 34}, 0xFFFFFF);
    Fill(rgba, {319, 39, 386, 106}, 0xFFFFFF);
    Fill(rgba, {320, 40, 385, 105}, 0x000000);
    bare_show(rgba.data(), kWidth, kHeight);
    for (;;) bare_wait(-1);
}
