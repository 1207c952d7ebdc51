/*
 * Keeps windows, their pixels, message boxes and input in memory, with a clock that moves only
 * when code here advances it. Input helpers queue events in a script ordered by time; WaitEvent
 * hands them out and jumps the clock forward instead of sleeping, and Present charges a set cost
 * per call. Box records follow their window's visibility, so a test can see which boxes are open
 * and answer them through the same script.
 */
#include "vcl/backend/HeadlessBackend.h"

#include <algorithm>

namespace vcl {

// An id is the window's position plus one, so id 1 is entry 0 and kNoWindow matches nothing.
// Destroyed windows give null too.
HeadlessBackend::Window* HeadlessBackend::Find(WindowId id) {
    if (id < 1 || id > static_cast<WindowId>(windows_.size())) return nullptr;
    Window& w = windows_[static_cast<std::size_t>(id - 1)];
    return w.alive ? &w : nullptr;
}

WindowId HeadlessBackend::CreateWindow(const WindowDesc& desc) {
    Window w;
    w.desc = desc;
    w.desc.icon = nullptr;  // the pointer need not outlive the call
    w.screen.width = desc.clientWidth;
    w.screen.height = desc.clientHeight;
    w.screen.pixels.assign(static_cast<std::size_t>(desc.clientWidth) * desc.clientHeight, 0);
    // Stored before the id is taken, since the new size is the id.
    windows_.push_back(std::move(w));
    const WindowId id = static_cast<WindowId>(windows_.size());
    if (desc.isMessageBox)
        boxes_.push_back({id, desc.caption, desc.boxText, desc.boxFlags, 0, false});
    return id;
}

void HeadlessBackend::DestroyWindow(WindowId id) {
    if (Window* w = Find(id)) {
        // The entry stays in place; erasing it would shift the ids of later windows.
        w->alive = false;
        w->visible = false;
    }
    for (Box& box : boxes_)
        if (box.window == id) box.open = false;
}

void HeadlessBackend::ShowWindow(WindowId id, bool visible) {
    Window* w = Find(id);
    // Showing a visible window again must not restart shownAt or call OnBoxShown twice.
    if (w == nullptr || w->visible == visible) return;
    w->visible = visible;
    for (Box& box : boxes_) {
        if (box.window != id) continue;
        box.open = visible;
        if (visible) {
            // Recorded before the handler runs, so AnswerBox called from it already finds this box
            // open.
            box.shownAt = now_;
            if (OnBoxShown) {
                const Box copy = box;
                OnBoxShown(copy);
            }
        }
    }
}

void HeadlessBackend::SetCaption(WindowId id, const std::string& caption) {
    if (Window* w = Find(id)) w->desc.caption = caption;
}

void HeadlessBackend::Present(WindowId id, const std::uint32_t* pixels, int width, int height,
                              int pitch, const std::vector<WinRect>& rects) {
    Window* w = Find(id);
    if (w == nullptr) return;
    RawImage& screen = w->screen;
    if (screen.width != width || screen.height != height) {
        screen.width = width;
        screen.height = height;
        screen.pixels.assign(static_cast<std::size_t>(width) * height, 0);
    }
    // Clips each rectangle to the frame: with width 8, one from -5 to 10 copies columns 0 to 7.
    // Source rows step by pitch, screen rows by width.
    for (const WinRect& r : rects) {
        const int l = std::max(r.left, 0), t = std::max(r.top, 0);
        const int rr = std::min(r.right, width), b = std::min(r.bottom, height);
        for (int y = t; y < b && rr > l; ++y)
            std::copy_n(pixels + static_cast<std::size_t>(y) * pitch + l, rr - l,
                        screen.pixels.data() + static_cast<std::size_t>(y) * width + l);
    }
    ++w->presents;
    now_ += presentCost_;
}

// An event already due wins over the deadline and leaves the clock alone. Otherwise time jumps to
// the earlier of the two: at 100 with deadline 150, an event at 120 is returned at 120, while one
// at 200 stays queued and nothing is returned at 150.
std::optional<InputEvent> HeadlessBackend::WaitEvent(std::optional<Millis> deadline) {
    auto next = script_.begin();
    if (next != script_.end() && next->first <= now_) {
        InputEvent event = next->second;
        script_.erase(next);
        return event;
    }
    if (deadline && *deadline <= now_) return std::nullopt;
    std::optional<Millis> until = deadline;
    if (next != script_.end() && (!until || next->first < *until)) until = next->first;
    // With neither a deadline nor an event, time could never advance, so the wait ends in an
    // exception.
    if (!until)
        throw HeadlessStall{"the loop waits for input, but nothing is scripted and no timer runs"};
    ++wakeups_;
    now_ = *until;
    next = script_.begin();
    if (next != script_.end() && next->first <= now_) {
        InputEvent event = next->second;
        script_.erase(next);
        return event;
    }
    return std::nullopt;
}

void HeadlessBackend::At(Millis time, const InputEvent& event) {
    // A past time becomes the present, so a late addition cannot sort ahead of events already due.
    script_.emplace(std::max(time, now_), event);
}

InputEvent HeadlessBackend::KeyEvent(WindowId window, std::uint16_t key, unsigned shift,
                                     bool repeat) {
    InputEvent e;
    e.kind = InputKind::KeyDown;
    e.window = window;
    e.key = key;
    e.shift = shift;
    e.repeat = repeat;
    return e;
}

InputEvent HeadlessBackend::MouseEvent(InputKind kind, WindowId window, int x, int y) {
    InputEvent e;
    e.kind = kind;
    e.window = window;
    e.x = x;
    e.y = y;
    if (kind == InputKind::MouseDown) e.shift = kLeftButton;
    return e;
}

// Queues the press and its release together; only the press can carry repeat.
void HeadlessBackend::KeyDown(WindowId window, std::uint16_t key, unsigned shift, bool repeat) {
    InputEvent e = KeyEvent(window, key, shift, repeat);
    Post(e);
    e.kind = InputKind::KeyUp;
    e.repeat = false;
    Post(e);
}

void HeadlessBackend::MouseMove(WindowId window, int x, int y) {
    Post(MouseEvent(InputKind::MouseMove, window, x, y));
}

void HeadlessBackend::MouseDown(WindowId window, int x, int y) {
    Post(MouseEvent(InputKind::MouseDown, window, x, y));
}

void HeadlessBackend::MouseUp(WindowId window, int x, int y) {
    Post(MouseEvent(InputKind::MouseUp, window, x, y));
}

void HeadlessBackend::Click(WindowId window, int x, int y) {
    MouseMove(window, x, y);
    MouseDown(window, x, y);
    MouseUp(window, x, y);
}

// Only queues the request; the window stays alive until DestroyWindow is called.
void HeadlessBackend::Close(WindowId window) {
    InputEvent e;
    e.kind = InputKind::Close;
    e.window = window;
    Post(e);
}

int HeadlessBackend::OpenBoxes() const {
    return static_cast<int>(
        std::count_if(boxes_.begin(), boxes_.end(), [](const Box& b) { return b.open; }));
}

void HeadlessBackend::AnswerBox() {
    // Searches from the newest record, so a box opened over another is answered first. The key is
    // only queued; the box stays open until its window is hidden or destroyed.
    for (auto it = boxes_.rbegin(); it != boxes_.rend(); ++it)
        if (it->open) {
            KeyDown(it->window, 13);
            return;
        }
    throw HeadlessStall{"no message box is open to answer"};
}

}  // namespace vcl
