// The program's backend on a Linux desktop (SDL's windows on X11 or
// Wayland), what it can do, and the icon it shows beside the windows'.
#include "vcl/backend/sdl/SdlBackend.h"
#include "vcl/backend/sdl/SdlWindowSystem.h"

namespace vcl {

std::unique_ptr<Backend> OpenProgramBackend() {
    return std::make_unique<SdlBackend>();
}

// Close requests and the window surface to draw in on every window system;
// a title bar to measure where the window system has one.
unsigned SdlBackend::Capabilities() const {
    return kCloseRequests | kDrawingInPlace | system_->Capabilities();
}

void SdlBackend::SetProgramIcon(const ResourceData&, const ResourceData& sizes) {
    if (sizes.data != nullptr && sizes.size > 0) SetIconSizes(sizes.data, sizes.size);
}

}  // namespace vcl
