// The headless backend's message boxes: each recorded with its caption, text
// and flags as it is created, and answerable from the test while it is open;
// on request a box window of the backend's own (ownBoxes), whose loop is in
// HeadlessLoop.cpp.
#include <algorithm>

#include "vcl/Forms.h"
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

WindowId HeadlessBackend::TopOwnBox() const {
    return openOwnBoxes_.empty() ? kNoWindow : openOwnBoxes_.back();
}

bool HeadlessBackend::TakeBoxInput(const InputEvent& event) {
    if (std::find(openOwnBoxes_.begin(), openOwnBoxes_.end(), event.window) == openOwnBoxes_.end())
        return false;
    const bool answer =
        event.kind == InputKind::Close ||
        (event.kind == InputKind::KeyDown &&
         (event.key == VK_RETURN || event.key == VK_SPACE || event.key == VK_ESCAPE));
    if (answer && event.window == TopOwnBox()) answered_.push_back(event.window);
    return true;
}

std::optional<int> HeadlessBackend::RunBox(const BoxDesc& box) {
    if (!ownBoxes) return std::nullopt;
    WindowDesc desc;
    desc.caption = box.caption;
    desc.modalFor = box.owner;
    desc.centerOnOwner = true;
    desc.minimizable = false;
    desc.isMessageBox = true;
    desc.boxText = box.text;
    desc.boxFlags = box.flags;
    const WindowId id = NewWindow(desc);
    boxes_.back().own = true;
    openOwnBoxes_.push_back(id);
    struct Close {
        HeadlessBackend& backend;
        WindowId id;
        ~Close() {
            auto& open = backend.openOwnBoxes_;
            open.erase(std::remove(open.begin(), open.end(), id), open.end());
            auto& answered = backend.answered_;
            answered.erase(std::remove(answered.begin(), answered.end(), id), answered.end());
            backend.DeleteWindow(id);
        }
    } close{*this, id};
    SetWindowVisible(id, true);
    RunOwnLoop(id);
    // One OK button: however the box was answered, the answer is OK.
    return IDOK;
}

}  // namespace vcl
