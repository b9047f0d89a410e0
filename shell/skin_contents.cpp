#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <QSet>

#include "shell/skin_bundle.h"

namespace kiwaro::shell {
namespace {

bool Fail(QString* why, const QString& text) {
    if (why) *why = text;
    return false;
}

// The kinds of picture a skin may hold, by the ending of their names; Qt picks its reader by
// that ending first, so a picture must also be what its name says.
QByteArray FormatForName(const QString& name) {
    const QString suffix = QFileInfo(name).suffix().toLower();
    if (suffix == u"png") return "png";
    if (suffix == u"jpg" || suffix == u"jpeg") return "jpeg";
    if (suffix == u"gif") return "gif";
    if (suffix == u"bmp") return "bmp";
    return {};
}

// Where the sheet names a picture. Any spelling of "url(" counts, in comments and strings too,
// so that nothing the style engine could read as a name escapes the check.
const QRegularExpression& UrlStart() {
    static const QRegularExpression re(QStringLiteral("url\\s*\\("), QRegularExpression::CaseInsensitiveOption);
    return re;
}

// One whole name: url(NAME), url("NAME") or url('NAME'), spaces allowed inside the brackets.
const QRegularExpression& UrlWhole() {
    static const QRegularExpression re(QStringLiteral("\\Gurl\\s*\\(\\s*([\"']?)([^\"'()\\s]*)\\1\\s*\\)"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

// The scans of a JPEG: every scan is one more pass over the whole picture, so a small file of
// many scans decodes for minutes. Markers stand outside the coded data, where 0xFF is followed
// by 0x00 (a stuffed byte), 0xFF (fill) or a restart marker.
qsizetype JpegScans(const QByteArray& b) {
    qsizetype scans = 0;
    for (qsizetype i = 2; i + 1 < b.size();) {
        const auto marker = quint8(b[i + 1]);
        if (quint8(b[i]) != 0xFF || marker == 0x00 || marker == 0xFF || (marker >= 0xD0 && marker <= 0xD7)) {
            ++i;
            continue;
        }
        if (marker == 0xD9 || i + 3 >= b.size()) break;
        if (marker == 0xDA) ++scans;
        i += 2 + ((quint8(b[i + 2]) << 8) | quint8(b[i + 3]));
    }
    return scans;
}

}  // namespace

bool CheckSkinPicture(QIODevice& device, const QString& name, qint64* pixels, QString* why) {
    const QByteArray format = FormatForName(name);
    if (format.isEmpty()) return Fail(why, QStringLiteral("%1 不是 PNG、JPEG、GIF 或 BMP 图片").arg(name));
    // Only the header is read here: the picture is decoded when the style sheet first draws it.
    QImageReader reader(&device);
    if (reader.format() != format) return Fail(why, QStringLiteral("图片 %1 的内容与名字不符或无法读取").arg(name));
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) return Fail(why, QStringLiteral("图片 %1 无法读取").arg(name));
    if (size.width() > kMaxSkinPictureSide || size.height() > kMaxSkinPictureSide) {
        return Fail(why, QStringLiteral("图片 %1 太大：%2 × %3 像素").arg(name).arg(size.width()).arg(size.height()));
    }
    if (format == "jpeg") {
        device.seek(0);
        const qsizetype scans = JpegScans(device.readAll());
        if (scans > kMaxSkinJpegScans) return Fail(why, QStringLiteral("图片 %1 的扫描太多（%2 遍）").arg(name).arg(scans));
    }
    *pixels += qint64(size.width()) * size.height();
    if (*pixels > kMaxSkinPicturePixels) {
        return Fail(why, QStringLiteral("图片合计太大：到 %1 已超过 %2 像素").arg(name).arg(kMaxSkinPicturePixels));
    }
    return true;
}

bool CheckSkinPictures(const QString& root, const QString& styleSheet, QStringList* pictures, QString* why) {
    qint64 pixels = 0;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path == styleSheet) continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return Fail(why, QStringLiteral("%1 无法读取").arg(path));
        if (!CheckSkinPicture(file, path, &pixels, why)) return false;
        pictures->append(path);
    }
    return true;
}

bool CheckSkinStyleSheet(const QString& sheet, const QStringList& pictures, QString* why) {
    if (sheet.size() > kMaxSkinStyleSheetBytes) return Fail(why, QStringLiteral("样式表太大"));
    const qsizetype parts = sheet.count(u'{') + sheet.count(u',');
    if (parts > kMaxSkinStyleSheetParts) {
        return Fail(why, QStringLiteral("样式表的规则太多（%1 个“{”和“,”，至多 %2 个）").arg(parts).arg(kMaxSkinStyleSheetParts));
    }
    // Escapes could spell a name or a property so that no search finds it.
    if (sheet.contains(u'\\')) return Fail(why, QStringLiteral("样式表中有转义字符 \\"));
    // A property set from the sheet could load a file (rich text, an icon, another sheet).
    if (sheet.contains(QStringLiteral("qproperty"), Qt::CaseInsensitive)) {
        return Fail(why, QStringLiteral("样式表设置控件属性（qproperty）"));
    }
    if (sheet.contains(QStringLiteral("@import"), Qt::CaseInsensitive)) return Fail(why, QStringLiteral("样式表引入别的文件（@import）"));
    const QSet<QString> inside(pictures.begin(), pictures.end());
    for (const QRegularExpressionMatch& start : UrlStart().globalMatch(sheet)) {
        const QRegularExpressionMatch whole = UrlWhole().match(sheet, start.capturedStart());
        if (!whole.hasMatch()) {
            return Fail(why, QStringLiteral("样式表中的图片名无法识别：%1").arg(sheet.mid(start.capturedStart(), 40)));
        }
        const QString name = whole.captured(2);
        if (!inside.contains(name)) return Fail(why, QStringLiteral("样式表指向皮肤包外的文件：%1").arg(name.left(kMaxSkinNameLength)));
    }
    return true;
}

}  // namespace kiwaro::shell
