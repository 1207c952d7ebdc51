// The program's backend in a Windows build: its icons are its own resources,
// which the window class names.
#include "vcl/backend/win32/Win32Backend.h"

namespace vcl {

std::unique_ptr<Backend> OpenProgramBackend() {
    return std::make_unique<Win32Backend>();
}

}  // namespace vcl
