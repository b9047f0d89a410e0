#pragma once
// The one-line settings files, config/name.ini and config/photo.ini. They are read back by the
// first-field rule (text::ReadFirstField): bare text stops at a comma and loses the spaces around
// it, so such a value is written in double quotes, which the same rule reads back whole.
#include <QString>
#include <filesystem>

namespace kiwaro::settings {

// Why a value cannot be kept faithfully; `character` names the one at fault.
struct FieldTrouble {
    enum class Kind { None, DoubleQuote, NotGbk };
    Kind kind = Kind::None;
    QString character;
};
FieldTrouble CheckFieldValue(const QString& value);

// The line that reads back as `value`; only for values CheckFieldValue accepts.
QString FieldLine(const QString& value);

// Replaces the file with that one line and a line break, crash-safely: a failure throws Failure
// and leaves the old file as it was.
void WriteFieldFile(const std::filesystem::path& file, const QString& value);

}  // namespace kiwaro::settings
