#pragma once
// The advertisement panel's network pieces, built into the ad browser module: a request object
// that reports transfer states, and a page view that fetches HTML over HTTP and shows it without
// running scripts or following links.
#include <QObject>
#include <QTextBrowser>
#include <memory>

#include "platform/web/controls.h"

class QImage;

namespace kiwaro::web {

class HttpGet;

// The request object of TransferControl.
class Transfer : public QObject, public TransferControl {
public:
    explicit Transfer(QObject* parent = nullptr);
    ~Transfer() override;
    void Execute(const QString& address) override;
    void SetTimeout(int milliseconds) override { timeoutMs_ = milliseconds; }

private:
    void Report(int state);
    std::unique_ptr<HttpGet> request_;
    int timeoutMs_ = 5000;
};

// Shows one HTML page fetched over HTTP. Loads while hidden. Pictures are fetched from the
// page's own host only, a few and small ones, and decoded off the window's thread; nothing is
// ever read from local files. What is read from the network and decoded, and the decoder's work,
// are capped, and a page too deep or too large to lay out quickly is not shown.
class PageView : public QTextBrowser, public PageControl {
public:
    explicit PageView(QWidget* parent = nullptr);
    ~PageView() override;
    QTextBrowser& View() override { return *this; }
    void Navigate(const QString& address) override;
    void SetTimeout(int milliseconds) override { timeoutMs_ = milliseconds; }
    QUrl LoadedUrl() const override { return loaded_; }
    // Shows a page fetched from `url`. A page past the bounds its layout may take is refused:
    // the view stays empty, as for a page that did not load, and the answer is false.
    bool ShowPage(const QUrl& url, const QByteArray& body, const QByteArray& contentType);

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    struct Fetches;
    void FetchPicture(const QUrl& name, const QUrl& url);
    void ShowPicture(const Fetches* page, const QUrl& name, const QUrl& url, qint64 pixels, const QImage& image);
    std::unique_ptr<HttpGet> page_;
    QUrl loaded_;
    int timeoutMs_ = 5000;
    std::unique_ptr<Fetches> fetches_;
};

}  // namespace kiwaro::web
