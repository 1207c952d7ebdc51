// The backend contract (tests/contract/BackendContract.h) on the web
// backend, compiled to WebAssembly and run in a page of Debian's chromium
// (tests/web/contract.mjs). The harness looks at the windows as the page
// shows them: the elements' titles and visibility, the canvas's pixels with
// getImageData. Keys are pressed by Playwright's keyboard and clicks made by
// its mouse, as the browser delivers a player's, through a function the
// driver puts in the page (kirpalDriver), awaited here through ASYNCIFY
// while the page runs on.
// A page's window has no frame to close, so the close request is not
// asked of it (contract.mjs leaves that case out, and says so).
#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/contract/BackendContract.h"
#include "vcl/backend/web/WebBackend.h"

// clang-format off
EM_JS(void, kirpal_test_caption, (int id, char* out, int size), {
    const frame = document.querySelector("[data-window=\"" + id + "\"]");
    const title = frame && frame.querySelector(".kirpal-title");
    stringToUTF8(frame ? (title ? title.textContent : document.title) : "", out, size);
});
EM_JS(int, kirpal_test_exists, (int id), {
    return document.querySelector("[data-window=\"" + id + "\"]") ? 1 : 0;
});
EM_JS(int, kirpal_test_shown, (int id), {
    const frame = document.querySelector("[data-window=\"" + id + "\"]");
    return frame && frame.isConnected && getComputedStyle(frame).display !== "none" ? 1 : 0;
});
// The designed rectangle's pixels as 0xRRGGBB: of each designed pixel, the
// first of its k x k device pixels.
EM_JS(void, kirpal_test_read, (int id, int k, int left, int top, int right, int bottom,
                               int* out), {
    const canvas = document.querySelector("[data-window=\"" + id + "\"] canvas");
    const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    let at = out >> 2;
    for (let y = top; y < bottom; ++y)
        for (let x = left; x < right; ++x) {
            const i = (y * k * canvas.width + x * k) * 4;
            HEAP32[at++] = data[i] << 16 | data[i + 1] << 8 | data[i + 2];
        }
});
EM_JS(int, kirpal_test_box_modal_for, (int owner), {
    return [...document.querySelectorAll(".kirpal-box[data-owner=\"" + owner + "\"]")].some(
        box => box.style.display !== "none" && box.getAttribute("aria-modal") === "true") ? 1 : 0;
});
EM_JS(int, kirpal_test_has_driver, (), { return typeof window.kirpalDriver === "function" ? 1 : 0; });
// Playwright's keyboard, awaited: "down", "up" or "hold" of a key by its
// KeyboardEvent.code.
EM_ASYNC_JS(void, kirpal_test_key, (const char* action, const char* code), {
    await window.kirpalDriver(UTF8ToString(action), UTF8ToString(code));
});
// Playwright's mouse, awaited: a left click at the middle of a designed
// pixel, which is k x k device pixels of the canvas however large the page
// shows it.
EM_ASYNC_JS(void, kirpal_test_click, (int id, int k, int x, int y), {
    const canvas = document.querySelector("[data-window=\"" + id + "\"] canvas");
    const r = canvas.getBoundingClientRect();
    await window.kirpalDriver("click", "", r.left + (x + 0.5) * k * r.width / canvas.width,
                              r.top + (y + 0.5) * k * r.height / canvas.height);
});
// The window the page's keys go to (WebPage.js keeps it) is a shown box of
// the owner's.
EM_JS(int, kirpal_test_box_has_keyboard, (int owner), {
    const box = document.querySelector("[data-window=\"" + KirpalPage.focus + "\"]");
    return box && box.classList.contains("kirpal-box") && box.style.display !== "none" &&
           box.dataset.owner === String(owner) ? 1 : 0;
});
EM_JS(void, kirpal_test_done, (int result), { window.kirpalTestResult = result; });
// clang-format on

namespace {

using vcl::VirtualKey;
using vcl::WindowId;
using vcl::WinRect;

// The keys the cases press, by the code Playwright's keyboard takes.
std::string Code(VirtualKey key) {
    static const std::map<VirtualKey, std::string> named = {
        {vcl::VK_LEFT, "ArrowLeft"}, {vcl::VK_UP, "ArrowUp"},     {vcl::VK_RIGHT, "ArrowRight"},
        {vcl::VK_DOWN, "ArrowDown"}, {vcl::VK_RETURN, "Enter"},   {vcl::VK_ESCAPE, "Escape"},
        {vcl::VK_SPACE, "Space"},    {vcl::VK_BACK, "Backspace"}, {vcl::VK_HOME, "Home"},
    };
    if (auto it = named.find(key); it != named.end()) return it->second;
    if (key >= 'A' && key <= 'Z') return std::string("Key") + static_cast<char>(key);
    if (key >= '0' && key <= '9') return std::string("Digit") + static_cast<char>(key);
    if (key >= vcl::VK_F1 && key <= vcl::VK_F12) return "F" + std::to_string(key - vcl::VK_F1 + 1);
    ADD_FAILURE() << "no code for key " << key;
    return "Unidentified";
}

class WebHarness : public contract::Harness {
public:
    std::unique_ptr<vcl::Backend> Make(std::string* why) override {
        if (kirpal_test_has_driver() == 0) {
            *why = "no driver in the page (run it through tests/web/contract.mjs)";
            return nullptr;
        }
        auto made = std::make_unique<vcl::WebBackend>();
        backend_ = made.get();
        return made;
    }
    std::string Caption(WindowId id) override {
        char text[512];
        kirpal_test_caption(id, text, sizeof text);
        return text;
    }
    bool Shown(WindowId id) override { return kirpal_test_shown(id) != 0; }
    bool Exists(WindowId id) override { return kirpal_test_exists(id) != 0; }
    std::vector<std::uint32_t> ReadBack(WindowId id, const WinRect& r) override {
        if (!Exists(id) || r.Empty()) return {};
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(r.Width()) * r.Height());
        kirpal_test_read(id, backend_->Scale(id), r.left, r.top, r.right, r.bottom,
                         reinterpret_cast<int*>(pixels.data()));
        return pixels;
    }
    // The page's keys go to the window that has the focus, as the backend
    // keeps it; the driver presses them on the page.
    void PressKey(WindowId, VirtualKey key) override { kirpal_test_key("down", Code(key).c_str()); }
    void ReleaseKey(WindowId, VirtualKey key) override { kirpal_test_key("up", Code(key).c_str()); }
    void HoldKey(WindowId, VirtualKey key) override { kirpal_test_key("hold", Code(key).c_str()); }
    void RequestClose(WindowId) override {
        ADD_FAILURE() << "a page's window has no frame to close";
    }
    void Click(WindowId id, int x, int y) override {
        ASSERT_TRUE(Exists(id)) << "no window " << id << " to click";
        kirpal_test_click(id, backend_->Scale(id), x, y);
    }
    bool BoxModalFor(WindowId owner) override { return kirpal_test_box_modal_for(owner) != 0; }
    void AnswerBox() override {
        kirpal_test_key("down", "Enter");
        kirpal_test_key("up", "Enter");
    }
    bool BoxHasKeyboard(WindowId owner) override {
        return kirpal_test_box_has_keyboard(owner) != 0;
    }
    bool RunsBoxes() const override { return false; }
    // A timer of the page comes a few milliseconds late: browsers hold
    // nested timers to at least 4 ms, and the driver's key takes a round
    // trip to the test's process.
    vcl::Millis Lateness() const override { return 40; }

private:
    vcl::WebBackend* backend_ = nullptr;  // owned by Application
};

std::unique_ptr<contract::Harness> MakeWebHarness() {
    return std::make_unique<WebHarness>();
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(contract, BackendContract,
                         testing::Values(contract::HarnessCase{"web", &MakeWebHarness}),
                         contract::CaseName);

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    kirpal_test_done(result);
    return result;
}
