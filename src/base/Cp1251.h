// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Windows-1251, the code page of every INI file the program reads and writes: existing users'
// files and backups are in it, so it stays the form on disk.
namespace quarvel::cp1251 {

QString Decode(QByteArrayView bytes);
// Throws EncodingError naming the first character the code page cannot hold; nothing is ever
// replaced silently.
QByteArray Encode(const QString& text);
// Nothing when the code page cannot hold every character of `text`.
std::optional<QByteArray> TryEncode(QStringView text);
// Folds one byte to lower case (Latin and Cyrillic letters), for case-insensitive names.
unsigned char FoldCase(unsigned char byte);

} // namespace quarvel::cp1251
