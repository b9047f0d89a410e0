#pragma once
// The advertisement panel: a side picture and a browser in the same place at the panel's right
// edge. The request to the advertisement host decides which of the two shows.
#include <QString>
#include <memory>

class QWidget;

namespace kiwaro::web {
class PageControl;
class TransferControl;
}  // namespace kiwaro::web

namespace kiwaro::shell {

// `AdHost`: the first field of "config/adhost.ini" in the application folder. Empty when the
// file is missing, empty or unreadable, or when it holds anything but a bare host[:port].
QString ReadAdHost();

class AdPanel {
public:
    // The browser is laid over `sidePicture` on the same parent, hidden; the picture shows.
    explicit AdPanel(QWidget& sidePicture);
    ~AdPanel();
    // Sends the request to AdHost and lets the browser load AdHost followed by `page` ("" for
    // the host's root, "/ad01.htm" …) while hidden. Without an AdHost nothing is sent. Failure
    // when the browser's module cannot be loaded.
    void StartAdPanel(const QString& page);
    // The transfer's state change: the browser shows while the last state is 12.
    void AdStateChanged(int state);

    // Made on first use, by a module loaded then: without an AdHost the panel needs neither.
    web::PageControl& WebBrowser1();
    web::TransferControl& Inet1();

private:
    QWidget& side_;
    web::PageControl* browser_ = nullptr;  // a widget beside the picture, owned by their parent
    std::unique_ptr<web::TransferControl> inet_;
};

}  // namespace kiwaro::shell
