// The headless backend's loop: the virtual clock, waiting that jumps it to
// the next due time, the script's events taken as they come due, and the
// loop of a box of the backend's own.
#include <algorithm>

#include "vcl/backend/headless/HeadlessBackend.h"

namespace vcl {

// Delivers the script's events and jumps the virtual clock when none is due. WaitEvent returns one
// event at a time to the library, while RunOwnLoop takes them for a box of the backend's and runs
// the library's due work in between. Both draw on TakeScripted, which updates the focus and
// filters out box input. What the box's loop sets aside in held_ comes out first at a later
// WaitEvent.
std::optional<Millis> HeadlessBackend::SoonerScripted(std::optional<Millis> until) const {
    auto next = script_.begin();
    if (next != script_.end() && (!until || next->first < *until)) return next->first;
    return until;
}

std::optional<InputEvent> HeadlessBackend::WaitEvent(std::optional<Millis> deadline) {
    for (;;) {
        // Taken before the deadline is checked, so an event due exactly at the deadline still
        // wins.
        if (std::optional<InputEvent> event = TakeDue()) return event;
        if (deadline && *deadline <= now_) return std::nullopt;
        const std::optional<Millis> until = SoonerScripted(deadline);
        if (!until)
            throw HeadlessStall{
                "the loop waits for input, but nothing is scripted and no timer runs"};
        ++wakeups_;
        // With the clock at 1000, a deadline of 1050 and an event at 1020, this jumps to 1020 and
        // the next round returns the event.
        now_ = *until;
    }
}

std::optional<InputEvent> HeadlessBackend::TakeDue() {
    if (!held_.empty()) {
        const InputEvent event = held_.front();
        held_.pop_front();
        return event;
    }
    return TakeScripted();
}

std::optional<InputEvent> HeadlessBackend::TakeScripted() {
    for (auto next = script_.begin(); next != script_.end() && next->first <= now_;
         next = script_.begin()) {
        // Copied because the erase destroys the entry.
        const InputEvent event = next->second;
        script_.erase(next);
        if (event.kind == InputKind::MouseDown && Find(event.window) != nullptr)
            focus_ = ModalTop(event.window);
        if (!TakeBoxInput(event)) return event;
    }
    return std::nullopt;
}

void HeadlessBackend::DropOrHoldDue() {
    // TakeDue would hand back the events just held, and this loop would never end.
    while (std::optional<InputEvent> event = TakeScripted()) {
        switch (event->kind) {
            case InputKind::Resize:
            case InputKind::Expose:
            case InputKind::Quit:
                held_.push_back(*event);
                break;
            default:
                break;  // input for a window the box keeps disabled
        }
    }
}

void HeadlessBackend::RunOwnLoop(WindowId id) {
    const auto answered = [this, id] {
        return std::find(answered_.begin(), answered_.end(), id) != answered_.end();
    };
    for (;;) {
        DropOrHoldDue();
        if (answered()) break;
        const DueWork work = RunLoopWork();
        // The work may have scripted input or moved the clock, so what is due now goes first.
        DropOrHoldDue();
        if (answered() || work.ended) break;
        const std::optional<Millis> until = SoonerScripted(work.next);
        if (!until)
            throw HeadlessStall{
                "a box of the backend's waits for an answer, but nothing is scripted and no "
                "timer runs"};
        // The next tick may already be due; then the loop goes round without counting a wait or
        // turning the clock back.
        if (*until > now_) {
            ++wakeups_;
            now_ = *until;
        }
    }
}

}  // namespace vcl
