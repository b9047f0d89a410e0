#pragma once
// A folder of finished build products named by a hash of their inputs, shared by every build
// folder on the machine ($KIWARO_CONTENT_CACHE, else ~/.cache/kiwaro). Entries appear whole
// (written aside, then renamed), so parallel builds never read half a file. A cache that cannot
// be written only costs time.
#include <QByteArray>
#include <QString>
#include <filesystem>
#include <optional>

namespace kiwaro::movies {

std::filesystem::path DefaultCacheFolder();

class ContentCache {
public:
    explicit ContentCache(std::filesystem::path folder) : folder_(std::move(folder)) {}
    std::optional<QByteArray> Get(const QString& name) const;
    void Put(const QString& name, const QByteArray& bytes) const;

private:
    std::filesystem::path folder_;
};

// Writes the file only when its bytes differ, so an unchanged movie keeps its time stamp and what
// embeds it is not rebuilt. Throws Failure when it cannot write.
void WriteIfChanged(const std::filesystem::path& file, const QByteArray& bytes);

}  // namespace kiwaro::movies
