#pragma once
// The window's controls hold Unicode text; the tables, the reader and the CFG files hold
// single-byte ANSI text. Every transfer between the two goes through these helpers.

#include "core/codepage.h"

#include <QByteArray>
#include <QString>

#include <string>
#include <string_view>

namespace vantrel::app {

// A character the code page cannot hold becomes '?'.
inline std::string toAnsi(const QString& text)
{
    return vantrel::toAnsi(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                               static_cast<std::size_t>(text.size())));
}

inline QString fromAnsi(std::string_view bytes)
{
    const std::u16string text = vantrel::fromAnsi(bytes);
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// For bytes straight from the port.
inline QString fromAnsiBytes(const QByteArray& bytes)
{
    return fromAnsi(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

inline bool fitsAnsi(const QString& text)
{
    return vantrel::fitsAnsi(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                                 static_cast<std::size_t>(text.size())));
}

} // namespace vantrel::app
