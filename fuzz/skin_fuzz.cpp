// Skin bundles are outside bytes: the check must turn away whatever Qt could not read safely,
// and whatever it lets through must register and read back without harm.
#include <QDirIterator>
#include <QFile>
#include <QResource>

#include "shell/skin_bundle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bundle(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (!kiwaro::shell::CheckResourceBundle(bundle, nullptr)) return 0;
    const auto* bytes = reinterpret_cast<const uchar*>(bundle.constData());
    if (!QResource::registerResource(bytes, QStringLiteral("/fuzz"))) return 0;
    QDirIterator it(QStringLiteral(":/fuzz"), QDirIterator::Subdirectories);
    for (int n = 0; it.hasNext() && n < 64; ++n) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly)) file.readAll();
    }
    QResource::unregisterResource(bytes, QStringLiteral("/fuzz"));
    return 0;
}
