#include "vcl/StartupTrace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace vcl {

namespace {

constexpr const char* kStageNames[] = {"main", "window-system", "form-built", "shown", "presented"};
constexpr int kStages = sizeof kStageNames / sizeof kStageNames[0];

// Unknown until the first stage reads the environment; off again after the
// last stage, so the paint path pays one test from then on.
enum class Tracing { Unknown, Off, On } tracing = Tracing::Unknown;
bool told[kStages] = {};

}  // namespace

void TraceStartup(StartupStage stage) {
    if (tracing == Tracing::Off) return;
    if (tracing == Tracing::Unknown) {
        const char* value = std::getenv("KIRPAL_STARTUP_TRACE");
        tracing = value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0 ? Tracing::On
                                                                                     : Tracing::Off;
        if (tracing == Tracing::Off) return;
    }
    const int index = static_cast<int>(stage);
    if (index < 0 || index >= kStages || told[index]) return;
    told[index] = true;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::fprintf(stderr, "startup %s %.3f\n", kStageNames[index],
                 static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6);
    if (stage == StartupStage::Presented) tracing = Tracing::Off;
}

}  // namespace vcl
