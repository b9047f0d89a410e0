#include <QRegularExpression>

#include "platform/web/controls.h"

namespace kiwaro::web {

QUrl HttpAddress(const QString& address) {
    // A bare host name or address, an optional port, an optional absolute path: nothing that could
    // pick another scheme, carry credentials or reach past the host.
    static const QRegularExpression form(QStringLiteral(
        R"(^([A-Za-z0-9](?:[A-Za-z0-9.-]{0,251}[A-Za-z0-9])?)(?::([0-9]{1,5}))?(/[A-Za-z0-9._~!$&'()*+,;=:@%/?-]*)?$)"));
    const auto m = form.match(address);
    if (!m.hasMatch()) return {};
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(m.captured(1), QUrl::StrictMode);
    if (m.capturedLength(2) > 0) {
        const int port = m.captured(2).toInt();
        if (port < 1 || port > 65535) return {};
        url.setPort(port);
    }
    url.setPath(m.capturedLength(3) > 0 ? m.captured(3) : QStringLiteral("/"), QUrl::TolerantMode);
    if (!url.isValid() || url.host().isEmpty()) return {};
    return url;
}

}  // namespace kiwaro::web
