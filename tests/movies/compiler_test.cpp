// The movie compiler as the build runs it: movies that pass the check, the same bytes from a
// fresh cache, unchanged files left alone, and clear failures.
#include <gtest/gtest.h>

#include <QProcess>

#include "content/movies/check.h"
#include "content/movies/moviedata.h"
#include "platform/text/textfile.h"
#include "movies/movie_fixture.h"
#include "support/temp_app_folder.h"

using namespace kiwaro;
using kiwaro::testing::ReadBytes;
using kiwaro::testing::SourceDir;
using kiwaro::movies::fixture::StrokeData;

namespace {

// The corrections file from the source tree is handed both to the compiler and to Strokes, so both
// sides use the same order.
std::filesystem::path StrokeOrderFile() { return SourceDir() / "content/movies/stroke_order.tsv"; }

// exit stays -1 unless the process ended normally; errors holds its standard error as UTF-8.
struct Result {
    int exit = -1;
    QString errors;
};

Result Compile(const std::filesystem::path& list, const QString& ids, const std::filesystem::path& out,
               const std::filesystem::path& cache) {
    QProcess p;
    // Runs the built compiler with the table, stroke data, corrections and fonts from the source
    // tree, and with the given list, ids, output folder and cache.
    p.start(QStringLiteral(KIWARO_MOVIEC),
            {QStringLiteral("--list"), QString::fromStdString(list.string()), QStringLiteral("--ids"), ids,
             QStringLiteral("--table"), QString::fromStdString((SourceDir() / "content/movies/characters.tsv").string()),
             QStringLiteral("--strokes"), QString::fromStdString((SourceDir() / "node_modules/hanzi-writer-data").string()),
             QStringLiteral("--stroke-order"), QString::fromStdString(StrokeOrderFile().string()),
             QStringLiteral("--reading-font"), QStringLiteral(KIWARO_SANS_BOLD_FONT), QStringLiteral("--pinyin-font"),
             QStringLiteral(KIWARO_SANS_FONT), QStringLiteral("--hanzi-font"), QStringLiteral(KIWARO_KAITI_FONT),
             QStringLiteral("--out"), QString::fromStdString(out.string()), QStringLiteral("--cache"),
             QString::fromStdString(cache.string())});
    // Waits up to 120000 ms, two minutes.
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardError())};
}

class CompilerTest : public ::testing::Test {
protected:
    void SetUp() override {
        list_ = folder_ / "list.ini";
        // Each line is "id,character"; 米 appears twice, with id 103 listed before 102.
        text::WriteLinesSafely(list_, {QStringLiteral("101,十"), QStringLiteral("103,米"), QStringLiteral("102,米")});
    }
    kiwaro::testing::TempAppFolder folder_{false};
    std::filesystem::path list_;
};

// The strokes in corrected order: the reference a correct movie must match.
std::vector<movies::Stroke> Strokes(const char* character) {
    return movies::ReadStrokes(StrokeData(), QString::fromUtf8(character), movies::StrokeOrders(StrokeOrderFile()));
}

// Views the string's bytes as std::byte without copying; the string must outlive the span.
std::span<const std::byte> Bytes(const std::string& bytes) { return std::as_bytes(std::span(bytes.data(), bytes.size())); }

}  // namespace

TEST_F(CompilerTest, MakesCheckedDeterministicMovies) {
    const auto out = folder_ / "out";
    // Builds all three movies, each of which must pass the check against its own character.
    ASSERT_EQ(Compile(list_, QStringLiteral("101,102,103"), out, folder_ / "cache").exit, 0);
    const std::pair<const char*, const char*> made[] = {{"101.swf", "十"}, {"102.swf", "米"}, {"103.swf", "米"}};
    for (const auto& [file, character] : made) {
        const std::string bytes = ReadBytes(out / file);
        EXPECT_EQ(movies::CheckMovie(Bytes(bytes), Strokes(character)), QStringList()) << file;
    }
    // The second 米 uses the table's second line: other example words, another movie.
    EXPECT_NE(ReadBytes(out / "102.swf"), ReadBytes(out / "103.swf"));

    // From nothing again (a fresh cache): the same bytes.
    const auto again = folder_ / "again";
    // A second run with a fresh cache must give byte-identical movies, so the output depends only
    // on its inputs and not on the cache.
    ASSERT_EQ(Compile(list_, QStringLiteral("101,103"), again, folder_ / "fresh-cache").exit, 0);
    EXPECT_EQ(ReadBytes(again / "101.swf"), ReadBytes(out / "101.swf"));
    EXPECT_EQ(ReadBytes(again / "103.swf"), ReadBytes(out / "103.swf"));
}

TEST_F(CompilerTest, AnUnchangedMovieIsNotRewritten) {
    const auto out = folder_ / "out";
    ASSERT_EQ(Compile(list_, QStringLiteral("101"), out, folder_ / "cache").exit, 0);
    const auto stamp = std::filesystem::last_write_time(out / "101.swf");
    // Pushes the write time back an hour; unchanged after the second run, it shows the file was
    // left alone.
    std::filesystem::last_write_time(out / "101.swf", stamp - std::chrono::hours(1));
    ASSERT_EQ(Compile(list_, QStringLiteral("101"), out, folder_ / "cache").exit, 0);
    EXPECT_EQ(std::filesystem::last_write_time(out / "101.swf"), stamp - std::chrono::hours(1));
    // A damaged file is put right.
    const std::string good = ReadBytes(out / "101.swf");
    // Damaged content is replaced with the same bytes the first run wrote.
    kiwaro::testing::WriteBytes(out / "101.swf", "damaged");
    ASSERT_EQ(Compile(list_, QStringLiteral("101"), out, folder_ / "cache").exit, 0);
    EXPECT_EQ(ReadBytes(out / "101.swf"), good);
}

TEST_F(CompilerTest, FailuresSayWhat) {
    // An id that the list lacks fails with exit code 1 and names the id.
    const Result missing = Compile(list_, QStringLiteral("104"), folder_ / "out", folder_ / "cache");
    EXPECT_EQ(missing.exit, 1);
    EXPECT_TRUE(missing.errors.contains(QStringLiteral("no id 104"))) << missing.errors.toStdString();
    // A character that the table does not know.
    text::WriteLinesSafely(list_, {QStringLiteral("101,龘")});
    const Result r = Compile(list_, QStringLiteral("101"), folder_ / "out", folder_ / "cache");
    EXPECT_EQ(r.exit, 1);
    EXPECT_TRUE(r.errors.contains(QStringLiteral("no line for 龘"))) << r.errors.toStdString();
    EXPECT_FALSE(std::filesystem::exists(folder_ / "out" / "101.swf"));
}

TEST_F(CompilerTest, WritesCharactersInTheCorrectedStrokeOrder) {
    // The stroke data draws these in a wrong order; the movies write them as a teacher does.
    const std::pair<const char*, std::vector<int>> cases[] = {
        {"肠", {0, 1, 2, 3, 5, 4, 6}},                                 // 横折折折钩 before the first 撇
        {"盖", {0, 1, 2, 3, 5, 4, 6, 7, 8, 9, 10}},                    // the 竖 before the last 横
        {"滚", {0, 1, 2, 3, 4, 6, 5, 7, 8, 9, 10, 11, 12}},            // 撇 before 点 in 公
        {"翰", {0, 1, 2, 3, 4, 5, 6, 7, 11, 14, 10, 8, 9, 13, 15, 12}},  // 人, then 习 and 习
        {"十", {0, 1}},                                                // data that is right stays
    };
    QStringList records;
    QStringList ids;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // One list line per case, with ids counted up from 101.
        records << QStringLiteral("%1,%2").arg(101 + i).arg(QString::fromUtf8(cases[i].first));
        ids << QString::number(101 + i);
    }
    text::WriteLinesSafely(list_, records);
    const auto out = folder_ / "out";
    // All cases are compiled in one run, their ids joined with commas.
    const Result r = Compile(list_, ids.join(QLatin1Char(',')), out, folder_ / "cache");
    ASSERT_EQ(r.exit, 0) << r.errors.toStdString();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& [character, order] = cases[i];
        const std::string bytes = ReadBytes(out / (std::to_string(101 + i) + ".swf"));
        // Read without corrections, so the expected order is given in the data's own stroke
        // numbers; for 十, {0, 1} means the data's order is kept.
        const auto data = movies::ReadStrokes(StrokeData(), QString::fromUtf8(character));  // as the data has them
        EXPECT_EQ(movies::WrittenStrokeOrder(Bytes(bytes), data), order) << character;
        // The same movie must still pass the check against the corrected strokes.
        EXPECT_EQ(movies::CheckMovie(Bytes(bytes), Strokes(character)), QStringList()) << character;
    }
}
