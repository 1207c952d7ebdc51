// The headless backend's windows and their properties: kept in a list with
// their description and visibility, never destroyed, so tests can look back.
#include "vcl/backend/headless/HeadlessBackend.h"

namespace vcl {

// Keeps windows in a list where an id is the index plus one, so ids are not reused and deleting
// only marks an entry dead. Calls that look up an unknown or dead id here do nothing. Showing and
// hiding also move the keyboard focus and update the record of a message box. The returned pointer
// holds only until NewWindow grows the list.
HeadlessBackend::Window* HeadlessBackend::Find(WindowId id) {
    if (id < 1 || id > static_cast<WindowId>(windows_.size())) return nullptr;
    Window& w = windows_[static_cast<std::size_t>(id - 1)];
    return w.alive ? &w : nullptr;
}

WindowId HeadlessBackend::NewWindow(const WindowDesc& desc) {
    Window w;
    w.desc = desc;
    w.desc.icon = nullptr;  // the pointer need not outlive the call
    w.screen.width = desc.clientWidth;
    w.screen.height = desc.clientHeight;
    w.screen.pixels.assign(static_cast<std::size_t>(desc.clientWidth) * desc.clientHeight, 0);
    windows_.push_back(std::move(w));
    const WindowId id = static_cast<WindowId>(windows_.size());
    // RunBox counts on this record being the last one when the call returns.
    if (desc.isMessageBox) RecordBox(id, desc);
    return id;
}

void HeadlessBackend::DeleteWindow(WindowId id) {
    SetWindowVisible(id, false);  // the keyboard back to its owner
    // Marked dead only after hiding, which would otherwise not find the window and leave the focus
    // on it.
    if (Window* w = Find(id)) w->alive = false;
    SetBoxOpen(id, false);
}

void HeadlessBackend::SetWindowVisible(WindowId id, bool visible) {
    Window* w = Find(id);
    // Showing a shown window again neither takes the focus nor calls OnBoxShown.
    if (w == nullptr || w->visible == visible) return;
    w->visible = visible;
    if (visible) {
        focus_ = id;
    } else if (focus_ == id) {
        const Window* owner = Find(w->desc.modalFor);
        focus_ = owner != nullptr && owner->visible ? w->desc.modalFor : kNoWindow;
    }
    // Comes last because OnBoxShown may create windows, which can leave w dangling.
    SetBoxOpen(id, visible);
}

// Follows shown modal windows inwards: with 2 modal for 1 and 3 for 2, window 1 gives 3, but 1
// itself while 2 is hidden. Searching from the back prefers the newest of several with one owner.
WindowId HeadlessBackend::ModalTop(WindowId id) const {
    for (bool found = true; found;) {
        found = false;
        for (std::size_t i = windows_.size(); i-- > 0;) {
            const Window& w = windows_[i];
            if (w.alive && w.visible && w.desc.modalFor == id) {
                id = static_cast<WindowId>(i + 1);
                found = true;
                break;
            }
        }
    }
    return id;
}

void HeadlessBackend::SetCaption(WindowId id, const std::string& caption) {
    if (Window* w = Find(id)) w->desc.caption = caption;
}

}  // namespace vcl
