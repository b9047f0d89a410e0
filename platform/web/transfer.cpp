#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include "platform/web/web.h"

namespace kiwaro::web {

Transfer::Transfer(QObject* parent) : QObject(parent), network_(new QNetworkAccessManager(this)) {}

Transfer::~Transfer() {
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
    }
}

void Transfer::Report(int state) {
    if (onStateChanged) onStateChanged(state);
}

void Transfer::Execute(const QString& address) {
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
        reply_ = nullptr;
    }
    const QUrl url = HttpAddress(address);
    if (!url.isValid()) {
        // Reported like any other failed request: later, as an event.
        QTimer::singleShot(0, this, [this] { Report(kStateError); });
        return;
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = network_->get(request);
    reply_ = reply;
    // The answer is never read; what arrives is dropped so an endless body cannot fill memory,
    // and the network thread reads no further ahead than a small buffer.
    reply->setReadBufferSize(64 << 10);
    connect(reply, &QNetworkReply::readyRead, this, [reply] { reply->skip(reply->bytesAvailable()); });
    // The whole exchange must end within the time-out, also when the server trickles bytes.
    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
    deadline->start(timeoutMs_);
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        if (reply != reply_) return;
        reply_ = nullptr;
        reply->deleteLater();
        // An HTTP error status is still a complete response; a broken or cut-off exchange is not.
        const int error = reply->error();
        const bool httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
        const bool answered = error == QNetworkReply::NoError ||
                              (httpStatus && ((error >= 201 && error < 300) || (error >= 401 && error < 500)));
        Report(answered ? kStateResponseCompleted : kStateError);
    });
}

}  // namespace kiwaro::web
