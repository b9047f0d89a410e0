#include "child/child.h"
#include "platform/text/textfile.h"
#include <QTextBrowser>

#include "platform/web/controls.h"
#include "shell/ad_panel.h"

namespace kiwaro::shell {

QString ReadAdHost() {
    const auto file = child::ApplicationFolder() / "config" / "adhost.ini";
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return {};
    QString host;
    try {
        host = text::ReadFirstField(file);
    } catch (const std::exception&) {
        return {};  // the panel never reports anything
    }
    // Only a bare host[:port] goes into an address.
    if (host.contains(QLatin1Char('/')) || !web::HttpAddress(host).isValid()) return {};
    return host;
}

AdPanel::AdPanel(QWidget& sidePicture) : side_(sidePicture) { side_.show(); }

AdPanel::~AdPanel() = default;

web::PageControl& AdPanel::WebBrowser1() {
    if (browser_ == nullptr) {
        browser_ = &web::MakePageView(side_.parentWidget());
        QTextBrowser& view = browser_->View();
        view.setObjectName(QStringLiteral("WebBrowser1"));
        view.setGeometry(side_.geometry());
        view.hide();
        view.stackUnder(&side_);  // made after the controls, it still lies where the picture lies
    }
    return *browser_;
}

web::TransferControl& AdPanel::Inet1() {
    if (!inet_) {
        inet_ = web::MakeTransfer();
        inet_->onStateChanged = [this](int state) { AdStateChanged(state); };
    }
    return *inet_;
}

void AdPanel::StartAdPanel(const QString& page) {
    const QString host = ReadAdHost();
    if (host.isEmpty()) return;
    Inet1().Execute(host);
    WebBrowser1().Navigate(host + page);
}

void AdPanel::AdStateChanged(int state) {
    const bool complete = state == web::kStateResponseCompleted;
    if (browser_ != nullptr || complete) {  // without a page asked for there is no browser to hide
        QTextBrowser& view = WebBrowser1().View();
        view.setGeometry(side_.geometry());
        view.setVisible(complete);
    }
    side_.setVisible(!complete);
}

}  // namespace kiwaro::shell
