#pragma once
// Checks a binary Qt resource bundle before Qt is given it: Qt trusts the offsets inside, so a
// damaged file could make it read outside the bytes or decompress without bound.
#include <QByteArray>
#include <QString>

namespace kiwaro::shell {

inline constexpr qint64 kMaxSkinBytes = 64 << 20;
inline constexpr qint64 kMaxSkinEntryBytes = 64 << 20;

// True when every node, name and data block lies inside `bundle`, every name is one plain path
// step, the tree has no loops, and no
// compressed entry claims more than kMaxSkinEntryBytes; otherwise false and `why` says what is wrong.
bool CheckResourceBundle(const QByteArray& bundle, QString* why);

}  // namespace kiwaro::shell
