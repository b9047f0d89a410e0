/*
 * Converts text between GBK bytes and Qt strings through iconv, opening a new converter for each
 * call; the unique_ptr deleter closes it. Convert feeds the input through a 4096-byte buffer until
 * it is all consumed, or returns the offset where conversion stopped. FromGbk reports that offset
 * as a 1-based byte number. ToGbk decodes the UTF-8 from that offset on to name the code point
 * that GBK cannot hold.
 */
#include "platform/text/gbk.h"

#include <QList>
#include <iconv.h>

#include <cerrno>
#include <memory>

#include "platform/failure/failure.h"

namespace kiwaro::text {
namespace {

struct IconvCloser {
    void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using Converter = std::unique_ptr<void, IconvCloser>;

Converter Open(const char* to, const char* from) {
    iconv_t cd = iconv_open(to, from);
    // iconv_open signals failure with (iconv_t)-1, not a null handle.
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        throw Failure(QStringLiteral("系统缺少 %1 到 %2 的文字转换，请重新安装程序")
                          .arg(QLatin1String(from), QLatin1String(to)));
    }
    return Converter(cd);
}

// Converts all of `in`; on a byte sequence that cannot be converted returns its offset.
std::size_t Convert(iconv_t cd, std::string_view in, std::string& out) {
    out.clear();
    char* src = const_cast<char*>(in.data());
    std::size_t left = in.size();
    char buffer[4096];
    while (left > 0) {
        char* dst = buffer;
        std::size_t room = sizeof buffer;
        const std::size_t rc = iconv(cd, &src, &left, &dst, &room);
        // Whatever was converted before a stop is kept, including the part converted before an
        // error.
        out.append(buffer, static_cast<std::size_t>(dst - buffer));
        // E2BIG only means the buffer is full, so the loop drains it and goes on. Any other error
        // (an invalid or incomplete sequence) stops at src, the first unconverted byte.
        if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) {
            return static_cast<std::size_t>(src - in.data());
        }
    }
    return std::string_view::npos;
}

}  // namespace

QString FromGbk(std::string_view bytes) {
    Converter cd = Open("UTF-8", "GBK");
    std::string utf8;
    const std::size_t bad = Convert(static_cast<iconv_t>(cd.get()), bytes, utf8);
    if (bad != std::string_view::npos) {
        // The offset is 0-based, so bad = 0 is reported as byte 1.
        throw Failure(QStringLiteral("第 %1 个字节起不是 GBK 文字").arg(bad + 1));
    }
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string ToGbk(const QString& text) {
    Converter cd = Open("GBK", "UTF-8");
    const QByteArray utf8 = text.toUtf8();
    std::string out;
    const std::size_t bad = Convert(static_cast<iconv_t>(cd.get()),
                                    std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())), out);
    if (bad != std::string_view::npos) {
        const QString rest = QString::fromUtf8(utf8.constData() + bad, utf8.size() - static_cast<qsizetype>(bad));
        const char32_t cp = rest.isEmpty() ? U'?' : static_cast<char32_t>(rest.toUcs4().value(0));
        throw Failure(QStringLiteral("字符“%1”（U+%2）无法用 GBK 文字保存")
                          .arg(QString::fromUcs4(&cp, 1),
                               QString::number(static_cast<uint>(cp), 16).toUpper().rightJustified(4, QLatin1Char('0'))));
    }
    return out;
}

}  // namespace kiwaro::text
