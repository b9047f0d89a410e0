#pragma once
// The advertisement panel's network pieces: a request object that reports transfer states, and a
// page view that fetches HTML over HTTP and shows it without running scripts or following links.
#include <QObject>
#include <QTextBrowser>
#include <QUrl>
#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace kiwaro::web {

// Transfer states as the windows see them.
enum State : int { kStateError = 11, kStateResponseCompleted = 12 };

// "host", "host:port" or either followed by a path, without a scheme, as an http URL. Anything
// else (a scheme, user info, spaces, an empty host) gives an invalid URL.
QUrl HttpAddress(const QString& address);

// Sends one HTTP GET in the background and reports its outcome as a state change on the
// user-interface thread: 12 when a response has arrived in full (whatever its status), 11 on an
// error or when the time-out passes first. The body is discarded.
class Transfer : public QObject {
public:
    explicit Transfer(QObject* parent = nullptr);
    ~Transfer() override;
    // Starts a request, dropping one still under way; never reports from inside the call.
    void Execute(const QString& address);
    void SetTimeout(int milliseconds) { timeoutMs_ = milliseconds; }
    std::function<void(int state)> onStateChanged;

private:
    void Report(int state);
    QNetworkAccessManager* network_;
    QNetworkReply* reply_ = nullptr;
    int timeoutMs_ = 5000;
};

// Shows one HTML page fetched over HTTP. Loads while hidden. Pictures are fetched from the
// page's own host only, a few and small ones; nothing is ever read from local files. What is
// read from the network and decoded is capped, and a page too deep or too large to lay out
// quickly is not shown.
class PageView : public QTextBrowser {
public:
    explicit PageView(QWidget* parent = nullptr);
    ~PageView() override;
    void Navigate(const QString& address);
    void SetTimeout(int milliseconds) { timeoutMs_ = milliseconds; }
    // The address of the page on show; empty until one has loaded.
    QUrl LoadedUrl() const { return loaded_; }
    // Shows a page fetched from `url`. A page past the bounds its layout may take is refused:
    // the view stays empty, as for a page that did not load, and the answer is false.
    bool ShowPage(const QUrl& url, const QByteArray& body, const QByteArray& contentType);

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    struct Fetches;
    void FetchPicture(const QUrl& name, const QUrl& url);
    QNetworkAccessManager* network_;
    QNetworkReply* page_ = nullptr;
    QUrl loaded_;
    int timeoutMs_ = 5000;
    std::unique_ptr<Fetches> fetches_;
};

}  // namespace kiwaro::web
