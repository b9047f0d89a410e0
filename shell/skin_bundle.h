#pragma once
// Checks a skin before Qt is given it. Qt trusts the offsets inside a binary resource bundle, so a
// damaged file could make it read outside the bytes or decompress without bound; and the style
// sheet's pictures are decoded, and its names opened, only when a window is painted, so a picture
// bomb or a name outside the bundle (a FIFO, /dev/zero) must be turned away before the sheet is set.
#include <QByteArray>
#include <QString>
#include <QStringList>

class QIODevice;

namespace kiwaro::shell {

inline constexpr qint64 kMaxSkinBytes = 64 << 20;
inline constexpr qint64 kMaxSkinContentBytes = 64 << 20;
// Our own skin: 6 entries, names of at most 15 characters, a 3.6 KB style sheet of 24 rules and 34
// commas, three 12 × 12 pictures. The bounds stand far above it and keep a start within a moment:
// the style engine matches every rule and selector against every widget it styles.
inline constexpr qint64 kMaxSkinEntries = 1024;
inline constexpr int kMaxSkinNameLength = 255;
inline constexpr qint64 kMaxSkinStyleSheetBytes = 64 << 10;
// Every "{" and "," of the sheet: its rules and selectors (and the commas inside values).
inline constexpr qsizetype kMaxSkinStyleSheetParts = 1000;
inline constexpr int kMaxSkinPictureSide = 2048;
// All pictures together: 4 MB decoded, within Qt's pixmap cache, so none is decoded twice.
inline constexpr qint64 kMaxSkinPicturePixels = 1 << 20;
// A progressive JPEG of the usual kind has about ten scans.
inline constexpr qsizetype kMaxSkinJpegScans = 100;

// True when every node, name and data block lies inside `bundle`, every name is one plain path
// step of at most kMaxSkinNameLength characters, the tree has no loops and at most
// kMaxSkinEntries entries, and the entries together hold at most kMaxSkinContentBytes once
// decompressed (as compressed ones declare); otherwise
// false and `why` says what is wrong.
bool CheckResourceBundle(const QByteArray& bundle, QString* why);

// One picture of a skin, named `name`, read from `device`: a PNG, JPEG, GIF or BMP picture that is
// what its name's ending says, at most kMaxSkinPictureSide a side and, a JPEG, of at most
// kMaxSkinJpegScans scans. Reads the header only (and a JPEG's markers); adds its
// pixels to `pixels`, which must stay within kMaxSkinPicturePixels.
bool CheckSkinPicture(QIODevice& device, const QString& name, qint64* pixels, QString* why);

// Every file of the registered skin under `root` but `styleSheet` is a picture CheckSkinPicture
// accepts; their paths (":/skin/images/a.png") are added to `pictures`.
bool CheckSkinPictures(const QString& root, const QString& styleSheet, QStringList* pictures, QString* why);

// The style sheet is within kMaxSkinStyleSheetBytes and kMaxSkinStyleSheetParts, names only
// `pictures`, each as url(NAME), url("NAME") or url('NAME'), and sets no widget property nor brings
// in another sheet: nothing it says reaches the disk.
bool CheckSkinStyleSheet(const QString& sheet, const QStringList& pictures, QString* why);

}  // namespace kiwaro::shell
