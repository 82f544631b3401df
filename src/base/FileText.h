// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The text of the program's own files (INI files, backups). A file is Windows-1251 while every
// character it holds fits, so existing users' files and older readers keep working; a file that
// must hold a character outside the code page is UTF-8 as a whole, behind a byte-order mark. No
// text is ever refused for its characters. A file written by hand in UTF-8, as Linux editors
// write it, has no mark: bytes that are valid UTF-8 and not all ASCII are read as UTF-8 too,
// since Windows-1251 text with letters in it is practically never valid UTF-8.
namespace quarvel::filetext {

// The mark the program puts before UTF-8.
inline constexpr QByteArrayView kUtf8Mark("\xEF\xBB\xBF");

// Whether the bytes begin with the mark.
bool HasUtf8Mark(QByteArrayView bytes);
// Whether the bytes are read as UTF-8: behind the mark, or valid UTF-8 beyond ASCII.
bool IsUtf8(QByteArrayView bytes);
// The text of a file's bytes, by the rule above (the mark itself is no part of the text).
QString Decode(QByteArrayView bytes);
// The bytes of a file holding `text`: Windows-1251 when every character fits and those bytes
// read back as the same text, else the mark and UTF-8.
QByteArray Encode(const QString& text);

} // namespace quarvel::filetext
