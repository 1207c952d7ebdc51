// What the seam says of every backend: the names of the capabilities, and
// the reason a backend gives by default for lacking one.
#include "vcl/backend/Backend.h"

namespace vcl {

const char* CapabilityName(Capability what) {
    switch (what) {
        case kCloseRequests:
            return "close requests";
        case kOwnBoxes:
            return "message boxes of its own";
        case kDrawingInPlace:
            return "drawing in the window's own pixels";
        case kTitleBarWidth:
            return "a title bar to measure";
    }
    return "an unknown capability";
}

std::string Backend::WhyNot(Capability what) const {
    if (Can(what)) return {};
    return std::string("the backend has no ") + CapabilityName(what);
}

}  // namespace vcl
