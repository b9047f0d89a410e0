// Prints the median time of what every window opening costs in the shell: loading and applying
// the skin, building and centring a window, loading a photo, filling a list with a grade's
// characters and walking its selection, and one picture-box stroke.
#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "shell/application.h"
#include "shell/frame.h"
#include "shell/skin.h"
#include "shell/toolkit/controls.h"
#include "shell/toolkit/picture_box.h"
#include "shell/window.h"

namespace {

using namespace kiwaro::shell;

void Measure(const char* what, int rounds, const std::function<void()>& body) {
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer clock;
        clock.start();
        body();
        ms.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%-44s median %8.3f ms   max %8.3f ms   (%d rounds)\n", what, ms[ms.size() / 2], ms.back(), rounds);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    PrepareApplication(app);

    Measure("skin: load the art's skin.skn", 50, [] { Skin().Load(KIWARO_ART_SKIN); });
    Skin skin;
    skin.Load(KIWARO_ART_SKIN);
    Measure("window: build, centre, apply the skin", 30, [&] {
        Window window(QStringLiteral("Kiwaro"), QImage());
        CentrePanel(window, QSize(1920, 1080));
        skin.Apply(window.Pic());
    });
    const std::filesystem::path photo = std::filesystem::path(KIWARO_SOURCE) / "tests/shell/fixtures/photo.jpg";
    Measure("picture: load a 100 x 80 JPEG photo", 200, [&] { LoadPictureFile(photo); });

    ListBox list;
    Measure("list: fill 600 characters", 30, [&] {
        list.Clear();
        for (int i = 0; i < 600; ++i) list.AddItem(QString(QChar(0x4E00 + i)));
    });
    int clicks = 0;
    list.onClick = [&] { ++clicks; };
    Measure("list: 600 selections, each raising its click", 30, [&] {
        for (int i = 0; i < 600; ++i) list.SetListIndex(i);
    });

    PictureBox pad;
    pad.SetPicture(QImage(200, 200, QImage::Format_RGB32));
    pad.SetDrawWidth(5);
    Measure("pad: one 5-pixel stroke segment", 2000, [&] { pad.Line(300, 300, 2700, 2400, Qt::black); });
    std::printf("(%d clicks raised)\n", clicks);
    return 0;
}
