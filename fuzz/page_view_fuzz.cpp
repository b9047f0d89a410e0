// Advertisement pages are outside bytes: whatever the bounds let through must come back as
// markup they pass again unchanged, and must lay out and paint in the view without reading a
// file. A page that stalls the layout shows as a time-out.
#include <QApplication>
#include <QImage>
#include <QTextDocument>
#include <QTextFrame>

#include <cstdlib>

#include "platform/web/page_bounds.h"
#include "platform/web/web.h"

namespace {

int FrameDepth(QTextFrame* frame) {
    int deepest = 0;
    for (QTextFrame* child : frame->childFrames()) deepest = std::max(deepest, FrameDepth(child));
    return deepest + 1;
}

}  // namespace

// Font matching keeps caches for the life of the process; they are not this code's leaks.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "fuzz_page_view";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    static kiwaro::web::PageView* view = [] {
        auto* v = new kiwaro::web::PageView;
        v->resize(200, 400);
        v->show();
        return v;
    }();
    (void)app;
    const QByteArray body(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto once = kiwaro::web::BoundedPage(QString::fromUtf8(body));
    if (once) {
        const auto twice = kiwaro::web::BoundedPage(*once);
        if (twice && *twice != *once) std::abort();  // not well-formed after all
    }
    // Not an http address, so no picture is fetched; the resource hook still answers.
    if (!view->ShowPage(QUrl(QStringLiteral("fuzz://page/ad01.htm")), body, "text/html; charset=utf-8")) return 0;
    // Tables are frames: the document must not hold them deeper than the bounds allow.
    if (FrameDepth(view->document()->rootFrame()) > kiwaro::web::kMaxPageTableParts + 1) std::abort();
    QImage image(200, 400, QImage::Format_RGB32);
    view->render(&image);
    return 0;
}
