#pragma once
// Text in GBK (code page 936), the encoding of every text file the program keeps.
#include <QString>
#include <string>
#include <string_view>

namespace kiwaro::text {

// Throws Failure with the byte offset when the bytes are not GBK.
QString FromGbk(std::string_view bytes);

// Throws Failure naming the first character that GBK cannot hold; never writes a '?'.
std::string ToGbk(const QString& text);

}  // namespace kiwaro::text
