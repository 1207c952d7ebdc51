// Linux and other POSIX systems: the title from /proc/self/exe; resources are
// embedded by the build (cmake/Embed.cmake) and registered before main.
#include <unistd.h>

#include "vcl/Platform.h"

namespace vcl::platform {

// readlink rather than std::filesystem, which would bring a large part of the
// C++ runtime into every start.
std::string ExecutableTitle() {
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof path) return {};
    std::string name(path, static_cast<std::size_t>(length));
    name.erase(0, name.rfind('/') + 1);
    const auto dot = name.rfind('.');
    if (dot != std::string::npos && dot != 0) name.erase(dot);
    return name;
}

std::optional<ResourceData> ModuleResource(const std::string&) {
    return std::nullopt;
}

}  // namespace vcl::platform
