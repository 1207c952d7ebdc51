// The timer's side of bench/ticks.sh: a TTimer on the build's real backend
// (OpenProgramBackend) at the game's fastest interval, 17 ms, and
// at its slowest, 1000 ms, each for a number of ticks; the intervals between
// ticks are measured with the system's steady clock and printed as
//   interval=17 ticks=120 median=17.02 worst=18.41   (milliseconds)
//   tick_driver [TICKS_AT_17 [TICKS_AT_1000]]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/backend/Backend.h"

using namespace vcl;

namespace {

using Clock = std::chrono::steady_clock;

void Measure(unsigned interval, int ticks) {
    std::vector<Clock::time_point> at;
    TTimer timer(Application);
    timer.SetInterval(interval);
    timer.OnTimer = [&](TObject*) {
        at.push_back(Clock::now());
        if (static_cast<int>(at.size()) > ticks) timer.SetEnabled(false);
    };
    while (timer.Enabled()) Application->HandleMessage();
    std::vector<double> gaps;
    for (size_t i = 1; i < at.size(); ++i)
        gaps.push_back(std::chrono::duration<double, std::milli>(at[i] - at[i - 1]).count());
    std::sort(gaps.begin(), gaps.end());
    std::printf("interval=%u ticks=%zu median=%.2f worst=%.2f\n", interval, gaps.size(),
                gaps[gaps.size() / 2], gaps.back());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const int fast = argc > 1 ? std::atoi(argv[1]) : 120;
    const int slow = argc > 2 ? std::atoi(argv[2]) : 5;
    Application->SetBackend(vcl::OpenProgramBackend());
    Application->Initialize();
    Measure(17, std::max(fast, 2));
    Measure(1000, std::max(slow, 2));
    Application->Done();
    return 0;
}
