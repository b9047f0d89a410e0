#pragma once
// A real character movie made in the test: 十 with its table line, the fonts and a real voice
// (kept in a content cache inside the test's own folder).
#include <QGuiApplication>
#include <QRawFont>
#include <gtest/gtest.h>

#include "content/movies/compose.h"
#include "content/movies/moviedata.h"
#include "content/movies/voice.h"
#include "support/temp_app_folder.h"

namespace kiwaro::movies::fixture {

// QRawFont needs a GUI application; one for the whole test program.
class GuiEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "movies_tests";
        static char* argv[] = {name, nullptr};
        if (!QGuiApplication::instance()) app_ = new QGuiApplication(argc, argv);
    }

private:
    QGuiApplication* app_ = nullptr;
};

// Registered once for the whole program, by whichever of its files comes first.
[[maybe_unused]] inline auto* const gui = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

inline std::filesystem::path StrokeData() { return kiwaro::testing::SourceDir() / "node_modules" / "hanzi-writer-data"; }

inline QRawFont Font(const char* file) { return QRawFont(QString::fromUtf8(file), 40, QFont::PreferNoHinting); }

inline Fonts TestFonts() { return {Font(KIWARO_SANS_BOLD_FONT), Font(KIWARO_SANS_FONT), Font(KIWARO_KAITI_FONT)}; }

inline CharacterLine TenLine() {
    CharacterLine line;
    line.character = QStringLiteral("十");
    line.reading = QStringLiteral("shí");
    line.voice = QStringLiteral("shi2");
    line.words = {{QStringLiteral("十分"), QStringLiteral("shí fēn")}, {QStringLiteral("十二"), QStringLiteral("shí èr")}};
    return line;
}

inline std::vector<Stroke> TenStrokes() {
    return ReadStrokes(StrokeData(), QStringLiteral("十"));
}

inline swf::Movie TenMovie(const std::filesystem::path& cache) {
    return ComposeMovie(TenLine(), TenStrokes(), TestFonts(), SpeakPhrases({QStringLiteral("shi2"), QStringLiteral("shi2 fen1")}, 1, cache));
}

}  // namespace kiwaro::movies::fixture
