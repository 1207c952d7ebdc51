// Lists the system's message boxes open on the desktop, one a line, as
// "caption<TAB>text" in UTF-8, for the end-to-end test under Wine: the text a
// box shows is drawn by the system, so only the system can tell it.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string Utf8(const wchar_t* text) {
    int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return {};
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    out.pop_back();
    return out;
}

// Line breaks become "\n" (two characters), so that a box is one line.
std::string OneLine(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\r') continue;
        out += c == '\n' ? std::string("\\n") : std::string(1, c);
    }
    return out;
}

BOOL CALLBACK List(HWND window, LPARAM) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    if (!IsWindowVisible(window) || lstrcmpW(name, L"#32770") != 0) return TRUE;
    wchar_t caption[512] = {}, text[2048] = {};
    GetWindowTextW(window, caption, 512);
    // 0xFFFF: the identifier of a message box's text.
    GetDlgItemTextW(window, 0xFFFF, text, 2048);
    std::printf("%s\t%s\n", OneLine(Utf8(caption)).c_str(), OneLine(Utf8(text)).c_str());
    return TRUE;
}

}  // namespace

int main() {
    EnumWindows(List, 0);
    std::fflush(stdout);
    return 0;
}
