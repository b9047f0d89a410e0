/*
 * Keeps one installed clock in a function-local static; NowMs asks it, or reads the steady clock
 * in milliseconds when none is installed.
 */
#include "platform/flashplayer/clock.h"

#include <chrono>

namespace kiwaro::flashplayer {
namespace {

Clock& Installed() {
    static Clock clock;
    return clock;
}

}  // namespace

void InstallClock(Clock clock) {
    Installed() = std::move(clock);
}

std::int64_t NowMs() {
    if (const Clock& clock = Installed()) {
        return clock();
    }
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace kiwaro::flashplayer
