#pragma once
// Sound tests run on the null output: time moves only when the test advances it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/audio/output.h"
#include "platform/audio/wave_player.h"

namespace kiwaro::testing {

class VirtualTime : public ::testing::Test {
protected:
    void SetUp() override {
        auto output = std::make_unique<audio::NullOutput>();
        output_ = output.get();
        audio::InstallOutput(std::move(output));
    }
    void TearDown() override {
        audio::PlaySound(nullptr, 0, 0);
        audio::InstallOutput(nullptr);
    }
    // The next `frames` frames of the mix, interleaved stereo.
    std::vector<float> Advance(std::size_t frames) {
        std::vector<float> mix;
        output_->Advance(frames, &mix);
        return mix;
    }
    void AdvanceSeconds(double seconds) { output_->Advance(static_cast<std::size_t>(seconds * 44100)); }

    audio::NullOutput* output_ = nullptr;
};

inline float Peak(const std::vector<float>& mix) {
    float peak = 0;
    for (float v : mix) peak = std::max(peak, std::abs(v));
    return peak;
}

}  // namespace kiwaro::testing
