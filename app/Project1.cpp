// The entry point: open the window system, build the main window, run the
// loop until it closes, and report what escapes any of it.
#include <chrono>
#include <memory>
#include <random>

#include "app/Unit1.h"
#include "vcl/Resources.h"
#include "vcl/StartupTrace.h"
#include "vcl/backend/Backend.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

vcl::ResourceData Resource(const char* name) {
    return vcl::HasResource(name) ? vcl::GetResource(name) : vcl::ResourceData{};
}

// The window system of this build. Without one (no display) this throws, and
// the message goes to standard error, as no box can be shown.
std::unique_ptr<vcl::Backend> OpenWindowSystem() {
    auto backend = vcl::OpenProgramBackend();
    // The icon at the sizes the window system shows beside each window's own.
    backend->SetProgramIcon(Resource("MAINICON"), Resource("WINDOWICONS"));
    return backend;
}

unsigned StartSeed() {
    std::random_device entropy;
    const auto ticks = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    std::seed_seq mix{entropy(), entropy(), static_cast<unsigned>(ticks),
                      static_cast<unsigned>(static_cast<unsigned long long>(ticks) >> 32)};
    unsigned seed = 0;
    mix.generate(&seed, &seed + 1);
    return seed;
}

int RunProgram() {
    bool started = false;
    try {
        vcl::TraceStartup(vcl::StartupStage::Main);
        Application->SetBackend(OpenWindowSystem());
        vcl::TraceStartup(vcl::StartupStage::WindowSystem);
        Application->Initialize();
        // The one seed of the program's life, taken here so that the rules
        // read no clock: the system's entropy mixed with the time in
        // nanoseconds, so that two starts in one second deal differently
        // even where random_device is a fixed sequence.
        SetRandomSeed(StartSeed());
        Application->CreateForm(Form1);
        started = true;
        Application->Run();
    } catch (const Exception& e) {
        Application->ShowException(e);
    } catch (...) {
        // As designed: an exception without a message, so a box without
        // text.
        try {
            throw Exception("");
        } catch (const Exception& e) {
            Application->ShowException(e);
        }
    }
    // A program that never got its window up has failed; errors shown while
    // the game ran do not change the outcome.
    return started ? 0 : 1;
}

}  // namespace

#ifdef _WIN32
// A program of the Windows subsystem; it reads none of its arguments.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    return RunProgram();
}
#else
int main() {
    return RunProgram();
}
#endif
