#include "settings/field_file.h"

#include "platform/failure/failure.h"
#include "platform/text/gbk.h"
#include "platform/text/textfile.h"

namespace kiwaro::settings {
namespace {

bool EncodesInGbk(const QString& text) {
    try {
        text::ToGbk(text);
        return true;
    } catch (const Failure&) {
        return false;
    }
}

// Bare text would come back cut at a comma or a line end, or without its outer spaces.
bool NeedsQuotes(const QString& value) {
    return value.contains(QLatin1Char(',')) || value.contains(QLatin1Char('\r')) ||
           value.contains(QLatin1Char('\n')) || value.startsWith(QLatin1Char(' ')) ||
           value.endsWith(QLatin1Char(' '));
}

}  // namespace

FieldTrouble CheckFieldValue(const QString& value) {
    // A quoted field ends at the next double quote, so one inside could never come back.
    if (value.contains(QLatin1Char('"'))) return {FieldTrouble::Kind::DoubleQuote, QStringLiteral("\"")};
    if (EncodesInGbk(value)) return {};
    for (const char32_t c : value.toUcs4()) {
        const QString one = QString::fromUcs4(&c, 1);
        if (!EncodesInGbk(one)) return {FieldTrouble::Kind::NotGbk, one};
    }
    return {};
}

QString FieldLine(const QString& value) {
    return NeedsQuotes(value) ? QLatin1Char('"') + value + QLatin1Char('"') : value;
}

void WriteFieldFile(const std::filesystem::path& file, const QString& value) {
    text::WriteLinesSafely(file, {FieldLine(value)});
}

}  // namespace kiwaro::settings
