#include "child/child.h"
#include "platform/text/textfile.h"
#include "platform/web/web.h"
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

web::PageView& AdPanel::WebBrowser1() {
    if (browser_ == nullptr) {
        browser_ = new web::PageView(side_.parentWidget());
        browser_->setObjectName(QStringLiteral("WebBrowser1"));
        browser_->setGeometry(side_.geometry());
        browser_->hide();
        browser_->stackUnder(&side_);  // made after the controls, it still lies where the picture lies
    }
    return *browser_;
}

web::Transfer& AdPanel::Inet1() {
    if (!inet_) {
        inet_ = std::make_unique<web::Transfer>();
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
    WebBrowser1().setGeometry(side_.geometry());
    WebBrowser1().setVisible(complete);
    side_.setVisible(!complete);
}

}  // namespace kiwaro::shell
