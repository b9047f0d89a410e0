#include "platform/web/http_get.h"

#include <algorithm>

namespace kiwaro::web {
namespace {
constexpr qint64 kReadAhead = 64 << 10;
}  // namespace

HttpGet::HttpGet(const QUrl& url, qint64 maxBody, int timeoutMs, std::function<void(const HttpGet&)> done)
    : done_(std::move(done)), maxBody_(maxBody) {
    socket_.setReadBufferSize(kReadAhead);
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, [this] { Finish(false); });
    connect(&socket_, &QTcpSocket::connected, this, [this, url] {
        QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
        if (target.isEmpty()) target = "/";
        if (url.hasQuery()) target += "?" + url.query(QUrl::FullyEncoded).toLatin1();
        QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
        if (url.port() > 0) host += ":" + QByteArray::number(url.port());
        // HTTP/1.0: the body ends with its length or the connection, never in chunks.
        socket_.write("GET " + target + " HTTP/1.0\r\nHost: " + host +
                      "\r\nAccept-Encoding: identity\r\nConnection: close\r\nUser-Agent: Kiwaro\r\n\r\n");
    });
    connect(&socket_, &QTcpSocket::readyRead, this, [this] { Read(); });
    connect(&socket_, &QTcpSocket::disconnected, this, [this] {
        Read();
        // Without a length the end of the connection ends the body.
        Finish(inBody_ && (length_ < 0 || bodyBytes_ == length_));
    });
    connect(&socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::RemoteHostClosedError) return;  // handled as disconnected
        Finish(false);
    });
    deadline_.start(timeoutMs);
    if (url.scheme() != QLatin1String("http") || url.host().isEmpty()) {
        QTimer::singleShot(0, this, [this] { Finish(false); });
        return;
    }
    socket_.connectToHost(url.host(), static_cast<quint16>(url.port(80)));
}

HttpGet::~HttpGet() {
    finished_ = true;
    socket_.abort();
}

QByteArray HttpGet::Header(const QByteArray& lowerCaseName) const {
    const auto it = headers_.find(lowerCaseName);
    return it == headers_.end() ? QByteArray() : it->second;
}

void HttpGet::Read() {
    while (!finished_ && socket_.bytesAvailable() > 0) {
        if (!inBody_) {
            // Never more than the bound beyond what is held: the line ends are looked for as it grows.
            head_ += socket_.read(kMaxResponseHeaderBytes + 1 - head_.size());
            if (!ReadHead()) return;
            continue;
        }
        const qint64 wanted = length_ >= 0 ? length_ - bodyBytes_ : socket_.bytesAvailable();
        const QByteArray part = socket_.read(std::min(socket_.bytesAvailable(), std::max<qint64>(wanted, 1)));
        bodyBytes_ += part.size();
        if (bodyBytes_ > maxBody_) return Finish(false);
        body_ += part;
        if (length_ >= 0 && bodyBytes_ >= length_) return Finish(bodyBytes_ == length_);
    }
}

// The status line and headers, once their blank line has come; false when the exchange ended or
// more is needed.
bool HttpGet::ReadHead() {
    const qsizetype end = head_.indexOf("\r\n\r\n");
    if (end < 0) {
        if (head_.size() > kMaxResponseHeaderBytes) Finish(false);
        return false;
    }
    const QList<QByteArray> lines = head_.left(end).split('\n');
    const QList<QByteArray> statusLine = lines.front().trimmed().split(' ');
    bool ok = false;
    status_ = statusLine.size() >= 2 && statusLine[0].startsWith("HTTP/1.") ? statusLine[1].toInt(&ok) : 0;
    if (!ok || status_ < 100 || status_ > 999) {
        Finish(false);
        return false;
    }
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon <= 0) continue;
        headers_[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
    }
    if (headers_.count("content-length") != 0) {
        length_ = Header("content-length").toLongLong(&ok);
        if (!ok || length_ < 0 || length_ > maxBody_) {
            Finish(false);
            return false;
        }
    }
    inBody_ = true;
    // What came after the blank line is the body's start.
    const QByteArray rest = head_.mid(end + 4);
    head_.clear();
    bodyBytes_ = rest.size();
    if (bodyBytes_ > maxBody_) {
        Finish(false);
        return false;
    }
    body_ = rest;
    if (length_ >= 0 && bodyBytes_ >= length_) {
        body_.truncate(length_);
        Finish(true);
        return false;
    }
    return true;
}

void HttpGet::Finish(bool complete) {
    if (finished_) return;
    finished_ = true;
    complete_ = complete;
    deadline_.stop();
    socket_.abort();
    // Reported as an event, so a caller may delete this object in its handler.
    QTimer::singleShot(0, this, [this] {
        const auto done = std::move(done_);
        if (done) done(*this);
    });
}

}  // namespace kiwaro::web
