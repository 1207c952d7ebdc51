// The floor for start-up, memory and drawing: a bare SDL program that opens
// a window of the game's size at the same place, with the same plain
// window-surface path, presents one frame and waits to be closed. It is set
// up as the game is, so that the floor is tight: linked the same way (the
// C++ runtime static, unused sections gone), and on X11 with the empty
// compose table the game starts SDL with, since neither reads text.
//   bare_window            one frame, then wait for the close button
//   bare_window cells N    then N single 15 x 15 updates, timed, and exit
//   bare_window full N     then N whole-surface presents, timed, and exit
// With KIRPAL_STARTUP_TRACE=1 it tells its start-up stages on standard error
// through the game's own trace (vcl/StartupTrace.h). KIRPAL_SCALE=2 (to 4) makes the
// window that many times as large, as the game's is.
#include <SDL2/SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vcl/StartupTrace.h"

using vcl::StartupStage;
using vcl::TraceStartup;

int main(int argc, char** argv) {
    TraceStartup(StartupStage::Main);
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (wayland == nullptr || *wayland == '\0') setenv("XCOMPOSEFILE", "/dev/null", 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "bare_window: %s\n", SDL_GetError());
        return 1;
    }
    TraceStartup(StartupStage::WindowSystem);
    // At the game's scaling factor (KIRPAL_SCALE), as large as the game's window.
    const char* scaleText = std::getenv("KIRPAL_SCALE");
    int k = scaleText != nullptr ? std::atoi(scaleText) : 1;
    if (k < 1 || k > 4) k = 1;
    SDL_Window* window =
        SDL_CreateWindow("bare", 289 * k, 124 * k, 390 * k, 470 * k, SDL_WINDOW_RESIZABLE);
    if (window == nullptr) return 1;
    TraceStartup(StartupStage::Shown);
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 128, 128, 128));
    SDL_UpdateWindowSurface(window);
    TraceStartup(StartupStage::Presented);

    if (argc >= 3) {
        const int n = std::atoi(argv[2]);
        const bool cells = std::strcmp(argv[1], "cells") == 0;
        auto* pixels = static_cast<Uint32*>(surface->pixels);
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < n; ++i) {
            SDL_Rect r{10 + 15 * (i % 20), 10 + 15 * ((i / 20) % 30), 15, 15};
            if (!cells) r = SDL_Rect{0, 0, 390, 470};
            for (int y = r.y; y < r.y + r.h; ++y)
                for (int x = r.x; x < r.x + r.w; ++x)
                    pixels[y * (surface->pitch / 4) + x] =
                        0xFF000000u | static_cast<Uint32>(i * 7919);
            SDL_UpdateWindowSurfaceRects(window, &r, 1);
            SDL_PumpEvents();
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%.6f\n", seconds);
        SDL_Quit();
        return 0;
    }

    SDL_Event event;
    while (SDL_WaitEvent(&event))
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE) break;
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
