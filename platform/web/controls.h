#pragma once
// The advertisement panel's two controls as the windows see them: a request object that reports
// transfer states, and a page view. Both live in the ad browser module, which the program loads
// only when a panel has an AdHost to ask, so that Qt Network and what it pulls in stay out of
// the program's start.
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

class QTextBrowser;
class QWidget;

namespace kiwaro::web {

// Transfer states as the windows see them.
enum State : int { kStateError = 11, kStateResponseCompleted = 12 };

// "host", "host:port" or either followed by a path, without a scheme, as an http URL. Anything
// else (a scheme, user info, spaces, an empty host) gives an invalid URL.
QUrl HttpAddress(const QString& address);

// Sends one HTTP GET in the background and reports its outcome as a state change on the
// user-interface thread: 12 when a response has arrived in full (whatever its status), 11 on an
// error or when the time-out passes first. The body is discarded.
class TransferControl {
public:
    virtual ~TransferControl() = default;
    // Starts a request, dropping one still under way; never reports from inside the call.
    virtual void Execute(const QString& address) = 0;
    virtual void SetTimeout(int milliseconds) = 0;
    std::function<void(int state)> onStateChanged;
};

// Shows one HTML page fetched over HTTP, loading while hidden. The view belongs to the widget it
// was made on.
class PageControl {
public:
    virtual QTextBrowser& View() = 0;
    virtual void Navigate(const QString& address) = 0;
    virtual void SetTimeout(int milliseconds) = 0;
    // The address of the page on show; empty until one has loaded.
    virtual QUrl LoadedUrl() const = 0;

protected:
    virtual ~PageControl() = default;
};

// Made by the ad browser module, loaded by the first call; Failure when it cannot be loaded.
std::unique_ptr<TransferControl> MakeTransfer();
PageControl& MakePageView(QWidget* parent);

// What the module hands the program.
struct ControlMaker {
    TransferControl* (*makeTransfer)();
    PageControl* (*makePageView)(QWidget* parent);
};

}  // namespace kiwaro::web

extern "C" {
using KiwaroAdBrowserEntry = const kiwaro::web::ControlMaker* (*)();
}
