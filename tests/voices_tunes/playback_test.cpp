// Every tune plays to its end through the MCI sequencer, as the windows play it: written to a
// file, opened and played by its quoted path, its mode polled until it reads "stopped".
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "content/tunes/notation.h"
#include "platform/audio/mixer.h"
#include "platform/audio/output.h"
#include "platform/mci/mci.h"
#include "platform/resources/resources.h"
#include "tests/support/temp_app_folder.h"

namespace {

namespace fs = std::filesystem;

// The length the notation file asks for, in seconds.
double WrittenSeconds(int id) {
    for (const auto& entry : fs::directory_iterator(KIWARO_TUNES_DIR)) {
        const auto name = entry.path().filename().string();
        if (name.starts_with(std::to_string(id) + "-") && name.ends_with(".tune")) {
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            const auto tune = kiwaro::tunes::ReadTune(text.str());
            return tune.length * 60.0 / (tune.tempo * kiwaro::tunes::kTicksPerQuarter);
        }
    }
    ADD_FAILURE() << "no notation file for MID " << id;
    return 0;
}

// Time moves only as the test pulls the mix through the null output.
class TunePlays : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        auto output = std::make_unique<kiwaro::audio::NullOutput>();
        output_ = output.get();
        kiwaro::audio::InstallOutput(std::move(output));
    }
    void TearDown() override { kiwaro::audio::InstallOutput(nullptr); }
    std::string Mode() {
        char reply[255] = {};
        kiwaro::mci::SendString("Status \"" + path_ + "\" Mode", reply, sizeof reply);
        return reply;
    }
    std::uint32_t Send(const std::string& word) { return kiwaro::mci::SendString(word + "\"" + path_ + "\"", nullptr, 0); }

    kiwaro::audio::NullOutput* output_ = nullptr;
    kiwaro::testing::TempAppFolder folder_;
    std::string path_;
};

TEST_P(TunePlays, ThroughTheSequencerToItsWrittenEndAudiblyAndUnclipped) {
    const auto bytes = kiwaro::resources::Find("MID", GetParam());
    ASSERT_TRUE(bytes.has_value());
    fs::create_directories(folder_ / "my apps");
    path_ = (folder_ / "my apps" / "temp.mid").string();
    {
        std::ofstream out(path_, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    }
    ASSERT_EQ(Send("Open "), 0u);
    ASSERT_EQ(Send("Play "), 0u);

    const std::size_t step = kiwaro::audio::kMixerRate / 10;
    double seconds = 0, sumSquares = 0;
    std::size_t samples = 0;
    float peak = 0;
    while (Mode() == "playing" && seconds < 120) {
        std::vector<float> mix;
        output_->Advance(step, &mix);
        for (const float v : mix) {
            sumSquares += static_cast<double>(v) * v;
            peak = std::max(peak, std::abs(v));
        }
        samples += mix.size();
        seconds += 0.1;
    }
    EXPECT_EQ(Mode(), "stopped");
    EXPECT_NEAR(seconds, WrittenSeconds(GetParam()), 0.11);
    EXPECT_GE(seconds, 30.0);
    EXPECT_LE(seconds, 90.0);
    const double level = 10 * std::log10(sumSquares / static_cast<double>(std::max<std::size_t>(samples, 1)));
    EXPECT_GT(level, -35.0) << "too quiet to hear";
    EXPECT_LT(peak, 0.99f) << "clipped";
    EXPECT_EQ(Send("Close "), 0u);
}

INSTANTIATE_TEST_SUITE_P(Tunes, TunePlays, ::testing::Values(101, 102, 103, 104, 105, 106, 107),
                         [](const auto& info) { return "MID" + std::to_string(info.param); });

}  // namespace
