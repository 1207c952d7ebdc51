// The browser: the program has no file of its own to name, so its title is
// the name of the script the page loads; resources are embedded by the build
// (cmake/Embed.cmake) and registered before main.
#include "vcl/Platform.h"

namespace vcl::platform {

std::string ExecutableTitle() {
    return "kirpal";
}

std::optional<ResourceData> ModuleResource(const std::string&) {
    return std::nullopt;
}

}  // namespace vcl::platform
