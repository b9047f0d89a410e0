// fengche.swf: a 160 x 160 pixel movie whose sprite turns its blades a little every frame, all
// the way round, so the loop never jumps.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "platform/swf/swf.h"
#include "support/temp_app_folder.h"

using namespace kiwaro;

TEST(Pinwheel, TurnsEvenlyAllTheWayRound) {
    const std::string bytes = kiwaro::testing::ReadBytes(KIWARO_PINWHEEL_FILE);
    ASSERT_EQ(bytes.substr(0, 3), "CWS");
    const swf::Movie movie = swf::Read(std::as_bytes(std::span(bytes.data(), bytes.size())));
    EXPECT_EQ(movie.version, 5);
    EXPECT_EQ(movie.frame_size, (swf::Rect{0, 160 * 20, 0, 160 * 20}));

    const swf::DefineSprite* wheel = nullptr;
    bool placed = false;
    for (const swf::Tag& t : movie.tags) {
        if (const auto* s = std::get_if<swf::DefineSprite>(&t)) wheel = s;
        if (const auto* p = std::get_if<swf::PlaceObject2>(&t); p && wheel && p->character_id == wheel->id) placed = true;
    }
    ASSERT_NE(wheel, nullptr);
    EXPECT_TRUE(placed);

    // The blades' angle in each of the sprite's frames.
    std::vector<double> angles;
    for (const swf::Tag& t : wheel->tags) {
        if (const auto* p = std::get_if<swf::PlaceObject2>(&t); p && p->matrix) {
            angles.push_back(std::atan2(p->matrix->rotate_skew0 / 65536.0, p->matrix->scale_x / 65536.0) * 180 / std::numbers::pi);
        }
    }
    ASSERT_EQ(static_cast<int>(angles.size()), wheel->frame_count);
    ASSERT_GE(angles.size(), 12u);
    const double step = 360.0 / static_cast<double>(angles.size());
    for (std::size_t i = 0; i < angles.size(); ++i) {
        const double next = angles[(i + 1) % angles.size()];
        const double turn = std::remainder(next - angles[i], 360.0);
        EXPECT_NEAR(turn, step, 0.5) << "frame " << i;  // the same small turn, the last back to the first
    }
}
