#include "platform/web/http_get.h"
#include "platform/web/web.h"

namespace kiwaro::web {
namespace {
constexpr qint64 kMaxAnswerBytes = 1 << 20;
}  // namespace

Transfer::Transfer(QObject* parent) : QObject(parent) {}

Transfer::~Transfer() = default;

void Transfer::Report(int state) {
    if (onStateChanged) onStateChanged(state);
}

void Transfer::Execute(const QString& address) {
    // The answer is never read, only bounded like a page's, so an endless one cannot fill memory;
    // the whole exchange must end within the time-out, also when the server trickles bytes. Any
    // whole response counts, whatever its status; a broken, cut-off or oversized one does not.
    // An invalid address is reported like any other failed request: later, as an event.
    request_ = std::make_unique<HttpGet>(HttpAddress(address), kMaxAnswerBytes, timeoutMs_, [this](const HttpGet& done) {
        request_.release()->deleteLater();
        Report(done.complete() ? kStateResponseCompleted : kStateError);
    });
}

}  // namespace kiwaro::web
