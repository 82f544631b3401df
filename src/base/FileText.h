#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The text of the program's own files (INI files, backups). A file is Windows-1251 while every
// character it holds fits, so existing users' files and older readers keep working; a file that
// must hold a character outside the code page is UTF-8 as a whole, behind a byte-order mark. No
// text is ever refused for its characters.
namespace quarvel::filetext {

// The mark that makes a file UTF-8; a file without it is Windows-1251.
inline constexpr QByteArrayView kUtf8Mark("\xEF\xBB\xBF");

bool IsUtf8(QByteArrayView bytes);
// The text of a file's bytes, by the rule above (the mark itself is no part of the text).
QString Decode(QByteArrayView bytes);
// The bytes of a file holding `text`: Windows-1251 when every character fits, else the mark and
// UTF-8.
QByteArray Encode(const QString& text);

} // namespace quarvel::filetext
