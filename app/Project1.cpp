// The entry point: open the display, build the main window, run the loop
// until it closes, and report what escapes any of it.
#include <ctime>
#include <memory>

#include "app/Unit1.h"
#include "vcl/Resources.h"
#include "vcl/StartupTrace.h"
#include "vcl/backend/sdl/SdlBackend.h"

int main() {
    bool started = false;
    try {
        // Real windows on SDL; without a display this throws, and the
        // message goes to standard error below, as no box can be shown.
        vcl::TraceStartup(vcl::StartupStage::Main);
        auto backend = std::make_unique<vcl::SdlBackend>();
        // The icon at the larger sizes desktops show, drawn for each.
        const vcl::ResourceData sizes = vcl::GetResource("WINDOWICONS");
        backend->SetIconSizes(sizes.data, sizes.size);
        Application->SetBackend(std::move(backend));
        vcl::TraceStartup(vcl::StartupStage::WindowSystem);
        Application->Initialize();
        // The one seed of the program's life, taken here so that the rules
        // read no clock.
        SetRandomSeed(static_cast<unsigned>(std::time(nullptr)));
        Application->CreateForm(Form1);
        started = true;
        Application->Run();
    } catch (const Exception& e) {
        Application->ShowException(e);
    } catch (...) {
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
