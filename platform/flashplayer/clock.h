#pragma once
// The clock that movie frames follow: the steady clock, or one a test installs at start-up.
#include <cstdint>
#include <functional>

namespace kiwaro::flashplayer {

// Milliseconds from any fixed point; never goes back.
using Clock = std::function<std::int64_t()>;

// An empty clock puts the steady clock back.
void InstallClock(Clock clock);
std::int64_t NowMs();

}  // namespace kiwaro::flashplayer
