#include <QBuffer>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>
#include <set>

#include "platform/web/web.h"

namespace kiwaro::web {
namespace {
constexpr qint64 kMaxPageBytes = 1 << 20;
constexpr qint64 kMaxPictureBytes = 2 << 20;
constexpr int kMaxPictures = 32;
constexpr int kMaxPictureSide = 2048;

// Stops a reply that runs past its time or its size.
void Bound(QNetworkReply* reply, int timeoutMs, qint64 maxBytes) {
    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
    deadline->start(timeoutMs);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, maxBytes](qint64 received, qint64) {
        if (received > maxBytes) reply->abort();
    });
}

QNetworkRequest PlainRequest(const QUrl& url) {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return request;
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
    std::vector<QNetworkReply*> running;
};

PageView::PageView(QWidget* parent)
    : QTextBrowser(parent), network_(new QNetworkAccessManager(this)), fetches_(std::make_unique<Fetches>()) {
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setReadOnly(true);
    setFrameShape(QFrame::NoFrame);
}

PageView::~PageView() {
    for (QNetworkReply* r : fetches_->running) {
        r->disconnect(this);
        r->abort();
    }
    if (page_) {
        page_->disconnect(this);
        page_->abort();
    }
}

void PageView::Navigate(const QString& address) {
    if (page_) {
        page_->disconnect(this);
        page_->abort();
        page_->deleteLater();
        page_ = nullptr;
    }
    const QUrl url = HttpAddress(address);
    if (!url.isValid()) return;
    QNetworkReply* reply = network_->get(PlainRequest(url));
    page_ = reply;
    Bound(reply, timeoutMs_, kMaxPageBytes);
    connect(reply, &QNetworkReply::finished, this, [this, reply, url] {
        if (reply != page_) return;
        page_ = nullptr;
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) return;
        ShowPage(url, reply->readAll(), reply->header(QNetworkRequest::ContentTypeHeader).toByteArray());
    });
}

void PageView::ShowPage(const QUrl& url, const QByteArray& body, const QByteArray& contentType) {
    for (QNetworkReply* r : fetches_->running) {
        r->disconnect(this);
        r->abort();
        r->deleteLater();
    }
    fetches_ = std::make_unique<Fetches>();
    document()->clear();
    document()->setBaseUrl(url);
    loaded_ = url;
    setHtml(DecodePage(body, contentType));
}

QVariant PageView::loadResource(int type, const QUrl& name) {
    // Only pictures of the page's own server; never a local file, never another host. The answer
    // is never a null variant: on a null one the document reads local files by itself.
    const QVariant nothing = type == QTextDocument::ImageResource ? QVariant(QImage()) : QVariant(QByteArray());
    if (type != QTextDocument::ImageResource || !loaded_.isValid()) return nothing;
    const QUrl url = loaded_.resolved(name);
    if (SameServer(loaded_, url)) FetchPicture(name, url);
    return nothing;
}

void PageView::FetchPicture(const QUrl& name, const QUrl& url) {
    if (fetches_->started.count(url.toString()) != 0 || static_cast<int>(fetches_->started.size()) >= kMaxPictures) return;
    fetches_->started.insert(url.toString());
    QNetworkReply* reply = network_->get(PlainRequest(url));
    fetches_->running.push_back(reply);
    Bound(reply, timeoutMs_, kMaxPictureBytes);
    connect(reply, &QNetworkReply::finished, this, [this, reply, name, url] {
        auto& running = fetches_->running;
        running.erase(std::remove(running.begin(), running.end(), reply), running.end());
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) return;
        QByteArray bytes = reply->readAll();
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer);
        const QSize size = reader.size();
        if (!size.isValid() || size.width() > kMaxPictureSide || size.height() > kMaxPictureSide) return;
        const QImage image = reader.read();
        if (image.isNull()) return;
        // The document asks by the name the page wrote, which may be relative.
        document()->addResource(QTextDocument::ImageResource, name, image);
        document()->addResource(QTextDocument::ImageResource, url, image);
        // Lay the page out again so the picture takes its place.
        document()->markContentsDirty(0, document()->characterCount());
    });
}

}  // namespace kiwaro::web
