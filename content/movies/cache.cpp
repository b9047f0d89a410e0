/*
 * Finds the shared content cache and reads and writes its entries, and writes output files only
 * when their bytes change. Get treats any entry it cannot open as a miss. Put writes to a side
 * file named with the process id, renames it over the entry, and on any error gives up silently.
 * WriteIfChanged writes through QSaveFile and throws Failure instead.
 */
#include "content/movies/cache.h"

#include <QFile>
#include <QSaveFile>
#include <cstdlib>
#include <unistd.h>

#include "platform/failure/failure.h"

namespace kiwaro::movies {

std::filesystem::path DefaultCacheFolder() {
    // An empty KIWARO_CONTENT_CACHE or HOME counts as unset, and the next choice is used.
    if (const char* set = std::getenv("KIWARO_CONTENT_CACHE"); set && *set) return set;
    if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home) / ".cache" / "kiwaro";
    return std::filesystem::temp_directory_path() / "kiwaro-cache";
}

std::optional<QByteArray> ContentCache::Get(const QString& name) const {
    QFile f(QString::fromStdString((folder_ / name.toStdString()).string()));
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    return f.readAll();
}

void ContentCache::Put(const QString& name, const QByteArray& bytes) const {
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    if (ec) return;
    const auto final = folder_ / name.toStdString();
    // The process id in the side name keeps two processes writing the same entry from sharing one
    // temporary file.
    const auto aside = folder_ / (name.toStdString() + ".tmp." + std::to_string(::getpid()));
    QFile f(QString::fromStdString(aside.string()));
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.flush()) {
        f.remove();
        return;
    }
    f.close();
    std::filesystem::rename(aside, final, ec);
    // If the rename fails, the side file is removed and the entry stays absent; ec only records
    // errors, so nothing throws.
    if (ec) std::filesystem::remove(aside, ec);
}

void WriteIfChanged(const std::filesystem::path& file, const QByteArray& bytes) {
    const QString name = QString::fromStdString(file.string());
    QFile old(name);
    // A missing or unreadable old file goes on to the write.
    if (old.open(QIODevice::ReadOnly) && old.readAll() == bytes) return;
    old.close();
    QSaveFile f(name);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        throw Failure(QStringLiteral("Cannot write %1: %2").arg(name, f.errorString()));
    }
}

}  // namespace kiwaro::movies
