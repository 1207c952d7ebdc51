// The stages of start-up, told on standard error for bench/startup.py. With
// KIRPAL_STARTUP_TRACE=1 in the environment each stage prints one line,
// "startup <stage> <ms>", the first time it is reached; ms is CLOCK_MONOTONIC
// in milliseconds, so the bench can subtract the moment it started the
// program. Without the variable a stage costs the test of one flag.
#pragma once

namespace vcl {

enum class StartupStage {
    Main,          // the program's own code begins
    WindowSystem,  // the backend is open
    FormBuilt,     // the main form is built, its resources decoded
    Shown,         // the main window exists and is shown
    Presented,     // its first frame went to the window system
};

void TraceStartup(StartupStage stage);

}  // namespace vcl
