// A fuzz target that fails on purpose, for CI to check that fuzz/run.sh
// fails on a finding and names the input that repeats it: an input that
// begins with "K!" crashes, which libFuzzer finds within seconds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size >= 2 && data[0] == 'K' && data[1] == '!') std::abort();
    return 0;
}
