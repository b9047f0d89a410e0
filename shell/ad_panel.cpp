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

AdPanel::AdPanel(QWidget& sidePicture)
    : side_(sidePicture), browser_(new web::PageView(sidePicture.parentWidget())), inet_(std::make_unique<web::Transfer>()) {
    browser_->setObjectName(QStringLiteral("WebBrowser1"));
    browser_->setGeometry(side_.geometry());
    browser_->hide();
    side_.show();
    inet_->onStateChanged = [this](int state) { AdStateChanged(state); };
}

AdPanel::~AdPanel() = default;

void AdPanel::StartAdPanel(const QString& page) {
    const QString host = ReadAdHost();
    if (host.isEmpty()) return;
    inet_->Execute(host);
    browser_->Navigate(host + page);
}

void AdPanel::AdStateChanged(int state) {
    const bool complete = state == web::kStateResponseCompleted;
    browser_->setGeometry(side_.geometry());
    browser_->setVisible(complete);
    side_.setVisible(!complete);
}

}  // namespace kiwaro::shell
