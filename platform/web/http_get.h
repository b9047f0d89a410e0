#pragma once
// One HTTP GET on the window's thread with every part bounded: the status line and headers to a
// few kilobytes, the body to a cap, the whole exchange to a time-out.
// Qt's network access runs the exchange on a thread of its own whose header reading has no
// bound: a server that never ends its headers kept it reading into memory after the request was
// given up, and the window waited for that thread when the manager went.
#include <QByteArray>
#include <QObject>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <map>

namespace kiwaro::web {

inline constexpr qint64 kMaxResponseHeaderBytes = 16 << 10;

class HttpGet : public QObject {
public:
    // A body longer than `maxBody` fails the request. `done` is called once, never from inside
    // the constructor, unless the object is destroyed first.
    HttpGet(const QUrl& url, qint64 maxBody, int timeoutMs, std::function<void(const HttpGet&)> done);
    ~HttpGet() override;

    // A whole response arrived: status line, headers and body (as long as it said, or up to the
    // end of the connection), within the bounds.
    bool complete() const { return complete_; }
    int status() const { return status_; }
    QByteArray Header(const QByteArray& lowerCaseName) const;
    const QByteArray& body() const { return body_; }

private:
    void Read();
    bool ReadHead();
    void Finish(bool complete);

    QTcpSocket socket_;
    QTimer deadline_;
    std::function<void(const HttpGet&)> done_;
    qint64 maxBody_;
    QByteArray head_, body_;
    std::map<QByteArray, QByteArray> headers_;
    bool inBody_ = false;
    qint64 length_ = -1;  // from Content-Length; -1: up to the end of the connection
    qint64 bodyBytes_ = 0;
    int status_ = 0;
    bool complete_ = false;
    bool finished_ = false;
};

}  // namespace kiwaro::web
