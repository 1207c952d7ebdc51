// The backend contract (tests/contract/BackendContract.h) on the headless
// backend: as the library's own boxes need it, and running boxes as a loop
// of its own, as a window system with boxes of its own does.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/contract/BackendContract.h"
#include "vcl/backend/headless/HeadlessBackend.h"

namespace {

using namespace vcl;

// The headless backend keeps everything in memory: the test reads its
// records and writes its script. Its clock is virtual, so nothing may be
// late.
class HeadlessHarness : public contract::Harness {
public:
    explicit HeadlessHarness(bool ownBoxes) : ownBoxes_(ownBoxes) {}

    std::unique_ptr<Backend> Make(std::string*) override {
        auto made = std::make_unique<HeadlessBackend>();
        made->ownBoxes = ownBoxes_;
        backend_ = made.get();
        return made;
    }

    std::string Caption(WindowId id) override { return backend_->GetWindow(id).desc.caption; }
    bool Shown(WindowId id) override { return Exists(id) && backend_->GetWindow(id).visible; }
    bool Exists(WindowId id) override {
        return id >= 1 && id <= backend_->WindowCount() && backend_->GetWindow(id).alive;
    }
    std::vector<std::uint32_t> ReadBack(WindowId id, const WinRect& rect) override {
        const RawImage& screen = backend_->GetWindow(id).screen;
        std::vector<std::uint32_t> pixels;
        for (int y = rect.top; y < rect.bottom; ++y)
            for (int x = rect.left; x < rect.right; ++x)
                pixels.push_back(screen.pixels.at(static_cast<std::size_t>(y) * screen.width + x) &
                                 0xFFFFFF);
        return pixels;
    }

    // Keys go where the backend keeps the keyboard, as a player's do.
    void PressKey(WindowId, VirtualKey key) override {
        backend_->Post(HeadlessBackend::KeyEvent(backend_->Focused(), key));
    }
    void ReleaseKey(WindowId, VirtualKey key) override {
        InputEvent up = HeadlessBackend::KeyEvent(backend_->Focused(), key);
        up.kind = InputKind::KeyUp;
        backend_->Post(up);
    }
    void HoldKey(WindowId window, VirtualKey key) override {
        PressKey(window, key);
        for (int i = 0; i < 2; ++i)
            backend_->Post(HeadlessBackend::KeyEvent(backend_->Focused(), key, 0, true));
        ReleaseKey(window, key);
    }
    void RequestClose(WindowId window) override { backend_->Close(window); }
    void Click(WindowId window, int x, int y) override { backend_->Click(window, x, y); }

    bool BoxModalFor(WindowId owner) override {
        for (const HeadlessBackend::Box& box : backend_->Boxes())
            if (box.open && backend_->GetWindow(box.window).desc.modalFor == owner) return true;
        return false;
    }
    // Enter, wherever the keyboard is.
    void AnswerBox() override {
        PressKey(kNoWindow, VK_RETURN);
        ReleaseKey(kNoWindow, VK_RETURN);
    }
    bool BoxHasKeyboard(WindowId owner) override {
        const WindowId focused = backend_->Focused();
        return focused != kNoWindow && focused != owner &&
               backend_->GetWindow(focused).desc.isMessageBox &&
               backend_->GetWindow(focused).desc.modalFor == owner;
    }
    bool RunsBoxes() const override { return ownBoxes_; }

    Millis Lateness() const override { return 0; }

private:
    bool ownBoxes_;
    HeadlessBackend* backend_ = nullptr;
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(
    contract, BackendContract,
    testing::Values(
        contract::HarnessCase{
            "headless",
            [] { return std::unique_ptr<contract::Harness>(new HeadlessHarness(false)); }},
        contract::HarnessCase{
            "headless_own_boxes",
            [] { return std::unique_ptr<contract::Harness>(new HeadlessHarness(true)); }}),
    contract::CaseName);
