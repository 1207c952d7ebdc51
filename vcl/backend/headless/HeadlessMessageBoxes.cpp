// The headless backend's message boxes: each recorded with its caption, text
// and flags as it is created, and answerable from the test while it is open.
#include <algorithm>

#include "vcl/backend/headless/HeadlessBackend.h"

namespace vcl {

void HeadlessBackend::RecordBox(WindowId id, const WindowDesc& desc) {
    boxes_.push_back({id, desc.caption, desc.boxText, desc.boxFlags, 0, false});
}

void HeadlessBackend::SetBoxOpen(WindowId id, bool open) {
    // One box a window; the handler may show further boxes, so the list is
    // not walked on after it.
    for (Box& box : boxes_) {
        if (box.window != id) continue;
        box.open = open;
        if (!open) return;
        box.shownAt = now_;
        if (OnBoxShown) {
            const Box copy = box;
            OnBoxShown(copy);
        }
        return;
    }
}

int HeadlessBackend::OpenBoxes() const {
    return static_cast<int>(
        std::count_if(boxes_.begin(), boxes_.end(), [](const Box& b) { return b.open; }));
}

void HeadlessBackend::AnswerBox() {
    for (auto it = boxes_.rbegin(); it != boxes_.rend(); ++it)
        if (it->open) {
            KeyDown(it->window, VK_RETURN);
            return;
        }
    throw HeadlessStall{"no message box is open to answer"};
}

}  // namespace vcl
