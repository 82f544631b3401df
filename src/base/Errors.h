// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <stdexcept>

namespace quarvel {

// Base of the program's own errors; the text is what the general error report shows.
class Error : public std::runtime_error
{
public:
    explicit Error(const QString& text) : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString& Text() const { return m_text; }

private:
    QString m_text;
};

// A value that cannot be converted: names the value and what it should have been.
class ConversionError final : public Error
{
public:
    ConversionError(const QString& value, const QString& kind)
        : Error(QStringLiteral("\"%1\" не является допустимым значением (%2)").arg(value, kind))
    {
    }
};

// A file that cannot be read or written: names the file and the reason.
class FileError final : public Error
{
public:
    FileError(const QString& path, const QString& reason)
        : Error(QStringLiteral("Файл \"%1\": %2").arg(path, reason)), m_path(path)
    {
    }
    const QString& Path() const { return m_path; }

private:
    QString m_path;
};

// Text that the file's code page cannot hold; names the character and the text.
class EncodingError final : public Error
{
public:
    EncodingError(const QString& character, char32_t codePoint, const QString& text)
        : Error(QStringLiteral("Символ \"%1\" (U+%2) нельзя сохранить в \"%3\"")
                    .arg(character)
                    .arg(static_cast<uint>(codePoint), 4, 16, QLatin1Char('0'))
                    .arg(text))
    {
    }
};

} // namespace quarvel
