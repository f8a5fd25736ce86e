/*
 * Copies a text unit by unit, writing control characters as two lower-case hex digits: ESC (0x1B)
 * becomes \x1b, while a backslash stays single.
 */
#include "texts/terminal_escaping.h"

namespace vantrel::texts {

QString escapedForTerminal(const QString& text)
{
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0))
            shown += QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}

} // namespace vantrel::texts
