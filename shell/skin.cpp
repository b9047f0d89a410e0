/*
 * Loads a skin bundle from disk into Qt's resource system and applies its style sheet. Load reads
 * and checks the bytes, swaps the registered bundle for the new one, then checks the style sheet
 * and its pictures through the resource paths. A failure after the swap unregisters the new bundle
 * and registers the previous one again. Registered() holds the one live bundle for every Skin.
 */
#include <QFile>
#include <QResource>
#include <QWidget>
#include <memory>

#include "platform/failure/failure.h"
#include "platform/text/textfile.h"
#include "shell/skin.h"
#include "shell/skin_bundle.h"

namespace kiwaro::shell {
namespace {

const QString kRoot = QStringLiteral("/skin");
const QString kStyleSheet = QStringLiteral(":/skin/style.qss");

// The bundle Qt reads from; it must live while it is registered.
std::unique_ptr<QByteArray>& Registered() {
    static std::unique_ptr<QByteArray> bundle;
    return bundle;
}

void Unregister(std::unique_ptr<QByteArray>& bundle) {
    if (bundle) QResource::unregisterResource(reinterpret_cast<const uchar*>(bundle->constData()), kRoot);
    bundle.reset();
}

}  // namespace

void Skin::Load(const std::filesystem::path& file) {
    const QString name = QString::fromStdString(file.string());
    std::string bytes;
    const text::OpenResult read = text::ReadRegularFile(file, kMaxSkinBytes, bytes);
    if (!read.ok()) throw Failure(QStringLiteral("无法载入皮肤文件：%1").arg(text::ReadTroubleText(read, file, kMaxSkinBytes)), read.error);
    auto bundle = std::make_unique<QByteArray>(bytes.data(), static_cast<qsizetype>(bytes.size()));
    // Frees the file's bytes once the bundle holds its own copy.
    bytes = std::string();
    QString why;
    if (!CheckResourceBundle(*bundle, &why)) throw Failure(QStringLiteral("皮肤文件 %1 已损坏：%2").arg(name, why));

    auto& current = Registered();
    // The old bundle is taken out of Registered first, so restore puts it back only when
    // registering it again succeeds; if that fails, Registered stays empty and the old bytes are
    // freed.
    auto previous = std::move(current);
    if (previous) QResource::unregisterResource(reinterpret_cast<const uchar*>(previous->constData()), kRoot);
    const auto restore = [&] {
        if (previous && QResource::registerResource(reinterpret_cast<const uchar*>(previous->constData()), kRoot)) {
            current = std::move(previous);
        }
    };
    if (!QResource::registerResource(reinterpret_cast<const uchar*>(bundle->constData()), kRoot)) {
        restore();
        throw Failure(QStringLiteral("皮肤文件 %1 已损坏：资源包无法登记").arg(name));
    }
    current = std::move(bundle);
    // Fails with the bundle just registered taken back and the skin before in its place again.
    const auto refuse = [&](const QString& why) {
        Unregister(current);
        restore();
        throw Failure(QStringLiteral("皮肤文件 %1 已损坏：%2").arg(name, why));
    };
    QFile sheet(kStyleSheet);
    if (!sheet.open(QIODevice::ReadOnly)) refuse(QStringLiteral("没有样式表 style.qss"));
    if (sheet.size() > kMaxSkinStyleSheetBytes) refuse(QStringLiteral("样式表太大（%1 字节）").arg(sheet.size()));
    // Reads at most the bound, even if the file has grown since the size check.
    const QByteArray text = sheet.read(kMaxSkinStyleSheetBytes);
    if (text.isEmpty() && sheet.size() > 0) refuse(QStringLiteral("样式表无法读取"));
    const QString styleSheet = QString::fromUtf8(text);
    QStringList pictures;
    // The checks run against the bundle just registered, so they see the same paths the style
    // sheet will resolve.
    if (!CheckSkinPictures(QStringLiteral(":") + kRoot, kStyleSheet, &pictures, &why) ||
        !CheckSkinStyleSheet(styleSheet, pictures, &why)) {
        refuse(why);
    }
    // Set only after every check passes, so a refused skin leaves the earlier style sheet and
    // loaded_ unchanged.
    styleSheet_ = styleSheet;
    loaded_ = true;
}

void Skin::Apply(QWidget& panel) {
    if (!loaded_) throw Failure(QStringLiteral("皮肤还没有载入"));
    panel.setStyleSheet(styleSheet_);
}

}  // namespace kiwaro::shell
