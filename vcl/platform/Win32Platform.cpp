// Windows: the title from the module's file name; resources are the
// executable's own RCDATA resources, made by windres under the names the
// Linux build embeds.
#include <windows.h>

#include <string>

#include "vcl/Platform.h"

namespace vcl::platform {

namespace {

std::string ToUtf8(const wchar_t* text, int length) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return {};
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
    return out;
}

}  // namespace

std::string ExecutableTitle() {
    wchar_t path[MAX_PATH * 2];
    const DWORD length = GetModuleFileNameW(nullptr, path, sizeof path / sizeof path[0]);
    if (length == 0 || length >= sizeof path / sizeof path[0]) return {};
    std::wstring name(path, length);
    name.erase(0, name.find_last_of(L"\\/") + 1);
    const auto dot = name.rfind(L'.');
    if (dot != std::wstring::npos && dot != 0) name.erase(dot);
    return ToUtf8(name.c_str(), static_cast<int>(name.size()));
}

std::optional<ResourceData> ModuleResource(const std::string& name) {
    // Resource names are upper-case ASCII, so the wide name is the same text.
    const std::wstring wide(name.begin(), name.end());
    HRSRC found = FindResourceW(nullptr, wide.c_str(), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
    if (found == nullptr) return std::nullopt;
    HGLOBAL loaded = LoadResource(nullptr, found);
    const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (bytes == nullptr) return std::nullopt;
    return ResourceData{static_cast<const std::uint8_t*>(bytes),
                        static_cast<std::size_t>(SizeofResource(nullptr, found))};
}

}  // namespace vcl::platform
