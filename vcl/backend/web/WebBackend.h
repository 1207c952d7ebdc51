// The browser: each top-level window a canvas in the page, drawn at the
// screen's device pixels, the browser's keyboard and pointer events
// translated to the library's input, and waiting for the next input or the
// deadline in an awaited promise (ASYNCIFY), so that the library's loop runs
// unchanged while the page's event loop goes on around it.
//
// This backend is a library of its own (vcl_web), the only code that
// includes emscripten's headers. The program gets it from
// OpenProgramBackend (WebProgram.cpp).
//
// Its files split by concern, as the other backends' do:
//   WebWindow.cpp        windows as elements of the page, their captions
//                        (the page's title), the page's icon, the factor
//                        fitted to the viewport
//   WebInput.cpp         the page's events and the key table
//   WebGamepad.cpp       the Gamepad API's pads, as the shared model plays
//                        them (vcl/backend/PlayInput.h)
//   WebLoop.cpp          the clock and waiting, also for the pads
//   WebPresent.cpp       the device-pixel surfaces and putImageData
//   WebMessageBoxes.cpp  boxes as windows of the page over their owner
//   WebPage.js           the page's side: the JavaScript the others call
//   WebProgram.cpp       the program's backend, and what it cannot do
//
// What the page gives rather than this code: the window's place (the page
// centres it, with the keys' hint beside or below where there is room), the
// boxes' title bar, and the title and icon of the tab.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "vcl/backend/Backend.h"
#include "vcl/backend/PlayInput.h"
#include "vcl/backend/Scaling.h"

namespace vcl {

// It can do nothing beyond every backend (WhyNot says why for each): a
// page's canvas has no frame to close, the page no boxes of its own to
// lend, the canvas's pixels are the page's, and there is no title bar.
constexpr unsigned kWebCapabilities = 0;

class WebBackend : public Backend {
public:
    unsigned Capabilities() const override { return kWebCapabilities; }
    std::string WhyNot(Capability what) const override;

    // Attaches the page's listeners. Throws EInvalidOperation while another
    // WebBackend exists: the page's events reach the one backend.
    WebBackend();
    ~WebBackend() override;
    WebBackend(const WebBackend&) = delete;
    WebBackend& operator=(const WebBackend&) = delete;

    // WebWindow.cpp
    WindowId NewWindow(const WindowDesc& desc) override;
    void DeleteWindow(WindowId id) override;
    void SetWindowVisible(WindowId id, bool visible) override;
    void SetCaption(WindowId id, const std::string& caption) override;
    // The page's icon (the tab's): the ICO file's bytes, shown as a data:
    // URL; the larger sizes are the desktop's.
    void SetProgramIcon(const ResourceData& ico, const ResourceData& sizes) override;
    // The factor a window is shown at, 0 for unknown ids.
    int Scale(WindowId id) const;

    // WebPresent.cpp
    void Present(WindowId id, const std::uint32_t* pixels, int width, int height, int pitch,
                 const std::vector<WinRect>& rects) override;

    // WebLoop.cpp
    Millis Now() override;
    std::optional<InputEvent> WaitEvent(std::optional<Millis> deadline) override;

    struct Window {
        WindowId id = kNoWindow;
        WindowDesc desc;
        int scale = 1;
        // What the canvas shows, at device pixels, as the library's
        // 0xAARRGGBB; the rectangles presented go to the canvas as RGBA.
        std::vector<std::uint32_t> surface;
        std::vector<std::uint8_t> rgba;  // the staging of one rectangle
        int surfaceWidth = 0, surfaceHeight = 0;
    };

private:
    Window* Find(WindowId id);
    const Window* Find(WindowId id) const;
    static bool IsBox(const WindowDesc& desc);
    PageFit FitGame(const WindowDesc& desc) const;
    // The window's factor and surface for the page's fit (its pixels lost).
    void Size(Window& window);
    void Refit();
    // WebInput.cpp
    void RegisterKeys();
    // The next input: what the backend made itself, else the page's.
    std::optional<InputEvent> Take();
    // WebMessageBoxes.cpp
    void PlaceBox(const Window& box);
    // WebGamepad.cpp
    // Reads every pad now: the keys their changes make, and those of pads
    // gone, go to the window that has the keys (pending_).
    void PollPads(Millis now);
    // The poll, if one is due, and the held direction's repeat, if it is.
    void ServePads(Millis now);
    // When the pads want looking at next: their poll while any is
    // connected, the held direction's repeat; nothing while neither.
    std::optional<Millis> PadsDue() const;

    std::map<WindowId, std::unique_ptr<Window>> windows_;
    WindowId nextId_ = 1;
    WindowId focus_ = kNoWindow;
    WindowId game_ = kNoWindow;  // the window the page is fitted to
    PageFit fit_;
    std::deque<InputEvent> pending_;
    Millis lastYield_ = 0;
    PadModel pads_;
    std::set<int> padsSeen_;  // the indexes of the pads the last poll read
    Millis lastPadPoll_ = 0;
};

}  // namespace vcl
