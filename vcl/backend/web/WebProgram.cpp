// The program's backend in the browser, and what a page cannot give it.
#include "vcl/backend/web/WebBackend.h"

namespace vcl {

// Explains a missing capability by a fixed sentence for each of four cases; OpenProgramBackend
// below makes the backend that gives these answers.
std::string WebBackend::WhyNot(Capability what) const {
    switch (what) {
        case kCloseRequests:
            return "a page's window has no frame and no close button: the tab's closing ends the "
                   "page and the program with it, and no page can ask the player first";
        case kOwnBoxes:
            return "the browser's own boxes (alert) would stop the page, its timers and drawing";
        case kDrawingInPlace:
            return "a canvas lends no pixels: what is drawn goes to it through putImageData";
        case kTitleBarWidth:
            return "the page draws the boxes' title bars, at the library's own measure";
    }
    // With no default in the switch, a capability without a case here gets the base class's
    // answer.
    return Backend::WhyNot(what);
}

// The caller owns the result and must destroy it before calling again: the constructor throws
// EInvalidOperation while another WebBackend is alive.
std::unique_ptr<Backend> OpenProgramBackend() {
    return std::make_unique<WebBackend>();
}

}  // namespace vcl
