// The few facts of the operating system that the class library's core needs,
// one implementation per platform in vcl/platform/, chosen by the build: the
// core itself names no platform.
#pragma once

#include <optional>
#include <string>

#include "vcl/Resources.h"

namespace vcl::platform {

// The running program's file name without its folder and extension ("kirpal"
// for /usr/games/kirpal or C:\Games\kirpal.exe); empty when it cannot be told.
std::string ExecutableTitle();

// A resource that the executable carries in the platform's own way (a PE
// resource of type RCDATA on Windows), or none. Where the build embeds the
// resources itself they are registered at start-up instead (vcl/Resources.h),
// and this finds none.
std::optional<ResourceData> ModuleResource(const std::string& name);

}  // namespace vcl::platform
