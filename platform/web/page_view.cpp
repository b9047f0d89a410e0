#include <QBuffer>
#include <QImageReader>
#include <QPointer>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTextDocument>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <set>

#include "platform/picture/jpeg_scans.h"
#include "platform/web/http_get.h"
#include "platform/web/page_bounds.h"
#include "platform/web/web.h"

namespace kiwaro::web {
namespace {
constexpr qint64 kMaxPageBytes = 1 << 20;
constexpr qint64 kMaxPictureBytes = 2 << 20;
constexpr int kMaxPictures = 32;
constexpr int kMaxPictureSide = 2048;
constexpr qint64 kMaxPicturePixels = 2 << 20;
// All the pictures of one page together, decoded at 32 bits a pixel.
constexpr qint64 kMaxPagePictureBytes = 16 << 20;
// The decoder's walks over a picture, scans times pixels: one picture at its largest with
// sixteen scans, and all the pictures of a page together four times that.
constexpr qint64 kMaxPictureScanPixels = 16 * kMaxPicturePixels;
constexpr qint64 kMaxPageScanPixels = 4 * kMaxPictureScanPixels;

// What the document gets for a picture it may not have: never a null image, for on a null one
// it reads the name from the disk itself.
const QImage& Placeholder() {
    static const QImage image = [] {
        QImage one(1, 1, QImage::Format_ARGB32_Premultiplied);
        one.fill(Qt::transparent);
        return one;
    }();
    return image;
}

bool SameServer(const QUrl& a, const QUrl& b) {
    return a.scheme() == QLatin1String("http") && b.scheme() == a.scheme() &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(80) == b.port(80);
}

// The page's text: the charset of the header, else of a meta tag, else UTF-8.
QString DecodePage(const QByteArray& body, const QByteArray& contentType) {
    static const QRegularExpression charset(QStringLiteral(R"(charset\s*=\s*["']?([A-Za-z0-9_.:-]+))"),
                                            QRegularExpression::CaseInsensitiveOption);
    QString name = charset.match(QString::fromLatin1(contentType)).captured(1);
    if (name.isEmpty()) name = charset.match(QString::fromLatin1(body.left(2048))).captured(1);
    // GB2312 pages are written in its superset in practice.
    if (name.compare(QLatin1String("gb2312"), Qt::CaseInsensitive) == 0) name = QStringLiteral("GBK");
    QStringDecoder decoder(name.isEmpty() ? "UTF-8" : name.toLatin1().constData());
    if (!decoder.isValid()) decoder = QStringDecoder(QStringDecoder::Utf8);
    return decoder.decode(body);
}
}  // namespace

struct PageView::Fetches {
    std::set<QString> started;
    std::vector<std::unique_ptr<HttpGet>> running;
    qint64 decodedBytes = 0;
    qint64 scanPixels = 0;
};

namespace {
// Decodes on a worker thread, so the window's thread never waits for a picture; the work each
// picture may cost is bounded before it is handed over.
QImage Decode(QByteArray bytes, qint64 maxPixels) {
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(static_cast<int>(maxPixels * 4 >> 20));
    return reader.read();
}
}  // namespace

PageView::PageView(QWidget* parent) : QTextBrowser(parent), fetches_(std::make_unique<Fetches>()) {
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setReadOnly(true);
    setFrameShape(QFrame::NoFrame);
}

PageView::~PageView() = default;

void PageView::Navigate(const QString& address) {
    const QUrl url = HttpAddress(address);
    page_.reset();  // a page still coming is dropped
    if (!url.isValid()) return;
    page_ = std::make_unique<HttpGet>(url, kMaxPageBytes, timeoutMs_, [this, url](const HttpGet& done) {
        page_.release()->deleteLater();
        if (!done.complete() || done.status() >= 400) return;
        ShowPage(url, done.body(), done.Header("content-type"));
    });
}

bool PageView::ShowPage(const QUrl& url, const QByteArray& body, const QByteArray& contentType) {
    fetches_ = std::make_unique<Fetches>();  // the pictures still coming are dropped
    document()->clear();
    loaded_ = QUrl();
    const std::optional<QString> page = BoundedPage(DecodePage(body, contentType));
    if (!page) return false;  // shown as a page that did not load
    document()->setBaseUrl(url);
    loaded_ = url;
    setHtml(*page);
    return true;
}

QVariant PageView::loadResource(int type, const QUrl& name) {
    // Only pictures of the page's own server; never a local file, never another host. The answer
    // is never null: on a null variant or image the document reads local files by itself.
    const QVariant nothing = type == QTextDocument::ImageResource ? QVariant(Placeholder()) : QVariant(QByteArray());
    if (type != QTextDocument::ImageResource || !loaded_.isValid()) return nothing;
    const QUrl url = loaded_.resolved(name);
    if (SameServer(loaded_, url)) FetchPicture(name, url);
    return nothing;
}

void PageView::FetchPicture(const QUrl& name, const QUrl& url) {
    if (fetches_->started.count(url.toString()) != 0 || static_cast<int>(fetches_->started.size()) >= kMaxPictures) return;
    fetches_->started.insert(url.toString());
    fetches_->running.push_back(std::make_unique<HttpGet>(url, kMaxPictureBytes, timeoutMs_, [this, name, url](const HttpGet& done) {
        auto& running = fetches_->running;
        const auto it = std::find_if(running.begin(), running.end(), [&](const auto& r) { return r.get() == &done; });
        if (it != running.end()) {
            it->release()->deleteLater();
            running.erase(it);
        }
        if (!done.complete() || done.status() >= 400) return;
        QByteArray bytes = done.body();
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer);
        // Sizes are checked before decoding: the header's word is all there is to go by.
        const QSize size = reader.size();
        const qint64 pixels = qint64(size.width()) * size.height();
        if (!size.isValid() || size.width() > kMaxPictureSide || size.height() > kMaxPictureSide ||
            pixels > kMaxPicturePixels || fetches_->decodedBytes + pixels * 4 > kMaxPagePictureBytes) {
            return;
        }
        // A JPEG is decoded scan by scan, each walking the whole picture: its scans are counted first.
        const std::string_view raw(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        const qint64 scanPixels = reader.format() == "jpeg" ? qint64(picture::JpegScans(raw)) * pixels : pixels;
        if ((reader.format() == "jpeg" && !picture::JpegWithinBounds(raw, pixels, kMaxPictureScanPixels)) ||
            fetches_->scanPixels + scanPixels > kMaxPageScanPixels) {
            return;
        }
        fetches_->scanPixels += scanPixels;
        fetches_->decodedBytes += pixels * 4;  // held for it while it decodes
        Fetches* page = fetches_.get();
        QPointer<PageView> view(this);
        QThreadPool::globalInstance()->start([view, page, name, url, bytes = std::move(bytes), pixels] {
            QImage image = Decode(bytes, kMaxPicturePixels);
            QMetaObject::invokeMethod(
                view.data(),
                [view, page, name, url, pixels, image = std::move(image)] {
                    if (view) view->ShowPicture(page, name, url, pixels, image);
                },
                Qt::QueuedConnection);
        });
    }));
}

void PageView::ShowPicture(const Fetches* page, const QUrl& name, const QUrl& url, qint64 pixels, const QImage& image) {
    if (page != fetches_.get()) return;  // decoded for a page no longer on show
    fetches_->decodedBytes -= pixels * 4;
    if (image.isNull() || fetches_->decodedBytes + image.sizeInBytes() > kMaxPagePictureBytes) return;
    fetches_->decodedBytes += image.sizeInBytes();
    // The document asks by the name the page wrote, which may be relative.
    document()->addResource(QTextDocument::ImageResource, name, image);
    document()->addResource(QTextDocument::ImageResource, url, image);
    // Lay the page out again so the picture takes its place.
    document()->markContentsDirty(0, document()->characterCount());
}

}  // namespace kiwaro::web
