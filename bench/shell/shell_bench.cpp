// Prints the median time of what every window opening costs in the shell: loading and applying
// the skin, building and centring a window, loading a photo, filling a list with a grade's
// characters and walking its selection, and one picture-box stroke.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <malloc.h>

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

// Starts the peak below anew from the memory in use now.
void ResetPeakResident() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

// The process's highest resident memory since the last reset (VmHWM), in KiB.
long PeakResidentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').front().toLong();
    }
    return 0;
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
    {
        // A phone's photo of 50 M pixels, read to fit the lesson window's photo box, and the most
        // resident memory those reads took beyond what was in use before them.
        const QString phone = QDir::temp().filePath(QStringLiteral("kiwaro-bench-phone.jpg"));
        {
            QImage big(8160, 6120, QImage::Format_RGB32);
            for (int y = 0; y < big.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(big.scanLine(y));
                for (int x = 0; x < big.width(); ++x) line[x] = qRgb(x % 256, y % 256, (x + y) % 256);
            }
            big.save(phone, "JPEG", 90);
        }
        ::malloc_trim(0);  // the photo's own pixels go back to the system, not to the reads below
        ResetPeakResident();
        const long before = PeakResidentKiB();
        Measure("picture: load a 50 M pixel JPEG to fit 98 x 78", 5, [&] { LoadPictureFile(phone.toStdString(), QSize(98, 78)); });
        std::printf("%-44s %8ld KiB more at the peak than before\n", "picture: memory of those loads", PeakResidentKiB() - before);
        QFile::remove(phone);
    }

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
