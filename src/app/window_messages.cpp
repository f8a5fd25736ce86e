#include "app/window_messages.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>

#include <array>
#include <vector>

namespace vantrel::app {

namespace {

constexpr char kContext[] = "WindowMessages";

// Every message of src/core and src/link that reaches the window, in the core's words.
// %1, %2, %3 stand for the parts the core fills in (names, numbers, file names); a part
// that is itself one of these texts is translated too.
constexpr std::array kMessages = {
    // Writing and reading the configuration
    QT_TRANSLATE_NOOP("WindowMessages", "Ошибка установки формата."),
    QT_TRANSLATE_NOOP("WindowMessages", "Ошибка установки аргументов."),
    QT_TRANSLATE_NOOP("WindowMessages", "Ошибка установки NOC."),
    QT_TRANSLATE_NOOP("WindowMessages", "Ошибка установки Wiegand."),
    QT_TRANSLATE_NOOP("WindowMessages", "Ошибка установки режима совместимости."),
    QT_TRANSLATE_NOOP("WindowMessages", "Ошибка установки byteorder."),
    QT_TRANSLATE_NOOP("WindowMessages", "Ошибка сохранения."),
    QT_TRANSLATE_NOOP("WindowMessages", "Ошибка чтения формата."),
    QT_TRANSLATE_NOOP("WindowMessages", "Связь с портом %1 потеряна."),
    QT_TRANSLATE_NOOP("WindowMessages", "Настройки переданы считывателю, но не сохранены в его памяти."),
    QT_TRANSLATE_NOOP("WindowMessages",
                      "Считыватель получил настройки лишь частично, и они не сохранены в его памяти."),
    QT_TRANSLATE_NOOP("WindowMessages", "Не выбран тип Wiegand."),
    QT_TRANSLATE_NOOP("WindowMessages", "Слишком длинное значение: %1 (%2 байт, не более %3)."),
    QT_TRANSLATE_NOOP("WindowMessages", "формат %1"),
    QT_TRANSLATE_NOOP("WindowMessages", "аргументы %1"),
    QT_TRANSLATE_NOOP("WindowMessages",
                      "Поле «%1» содержит управляющий символ %2, который нельзя передать "
                      "считывателю. Запишите его как %3 (обратная косая черта и %4)."),
    QT_TRANSLATE_NOOP("WindowMessages", "Строка формата, %1"),
    QT_TRANSLATE_NOOP("WindowMessages", "Аргументы, %1"),
    QT_TRANSLATE_NOOP("WindowMessages", "Карта убрана"),
    QT_TRANSLATE_NOOP("WindowMessages", "Порядок байт"),
    // CFG files
    QT_TRANSLATE_NOOP("WindowMessages", "Это не файл настроек: файл слишком велик. Настройки не изменены."),
    QT_TRANSLATE_NOOP("WindowMessages",
                      "Это не файл настроек: в файле нет объекта JSON. Настройки не изменены."),
    QT_TRANSLATE_NOOP("WindowMessages",
                      "Это не файл настроек: в файле нет поля \"%1\". Настройки не изменены."),
    QT_TRANSLATE_NOOP("WindowMessages",
                      "Ошибка в файле настроек: значение \"%1\" не целое число. Настройки не изменены."),
    QT_TRANSLATE_NOOP("WindowMessages",
                      "Ошибка в файле настроек: \"%1\" должно содержать пять строк. Настройки не изменены."),
    QT_TRANSLATE_NOOP("WindowMessages",
                      "Ошибка в файле настроек: значение \"%1\" не строка. Настройки не изменены."),
    // ROM files and the firmware update
    QT_TRANSLATE_NOOP("WindowMessages", "Ошибка открытия файла %1"),
    QT_TRANSLATE_NOOP("WindowMessages", "Файл прошивки повреждён: он короче 4 байт."),
    QT_TRANSLATE_NOOP("WindowMessages", "Файл прошивки повреждён: длина в его конце меньше 4."),
    QT_TRANSLATE_NOOP("WindowMessages",
                      "Файл прошивки повреждён: длина в его конце больше размера файла."),
    QT_TRANSLATE_NOOP("WindowMessages", "Файл прошивки не содержит данных."),
    QT_TRANSLATE_NOOP("WindowMessages", "Файл прошивки повреждён: он больше 16 МБ."),
    QT_TRANSLATE_NOOP("WindowMessages", "Прошивка загружена."),
    QT_TRANSLATE_NOOP("WindowMessages", "Загрузчик не отвечает."),
    QT_TRANSLATE_NOOP("WindowMessages",
                      "Загрузчик ответил с опозданием: считыватель ждёт в загрузчике. "
                      "Загрузите прошивку ещё раз (порт rfc2217:// измеряет настоящее время ответа)."),
    QT_TRANSLATE_NOOP("WindowMessages", "Связь с устройством потеряна на блоке %1."),
    QT_TRANSLATE_NOOP("WindowMessages", "Блок %1 не подтверждён."),
};

struct Pattern
{
    const char* source;
    bool hasParts = false;
    QRegularExpression match;
};

// A message pattern as an anchored expression: each %N a lazy group, the rest literal.
QRegularExpression patternExpression(const QString& source)
{
    static const QRegularExpression placeholder(QStringLiteral("%[1-9]"));
    QString expression;
    qsizetype from = 0;
    for (auto it = placeholder.globalMatch(source); it.hasNext();) {
        const auto m = it.next();
        expression += QRegularExpression::escape(source.mid(from, m.capturedStart() - from));
        expression += QStringLiteral("(.+?)");
        from = m.capturedEnd();
    }
    expression += QRegularExpression::escape(source.mid(from));
    return QRegularExpression(QRegularExpression::anchoredPattern(expression),
                              QRegularExpression::DotMatchesEverythingOption);
}

const std::vector<Pattern>& patterns()
{
    static const std::vector<Pattern> all = [] {
        std::vector<Pattern> out;
        for (const char* source : kMessages) {
            const QString text = QString::fromUtf8(source);
            const bool hasParts = text.contains(QLatin1Char('%'));
            out.push_back({source, hasParts, hasParts ? patternExpression(text) : QRegularExpression()});
        }
        return out;
    }();
    return all;
}

// Puts the parts into a translated pattern in one pass, so that a part holding "%2" (a
// file name may) is not filled in again.
QString fillIn(const QString& pattern, const QStringList& parts)
{
    QString out;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == QLatin1Char('%') && i + 1 < pattern.size() && pattern[i + 1].isDigit()) {
            const int n = pattern[i + 1].digitValue();
            if (n >= 1 && n <= parts.size()) {
                out += parts[n - 1];
                ++i;
                continue;
            }
        }
        out += pattern[i];
    }
    return out;
}

// One line of a message.
QString lineInWindowLanguage(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    for (const Pattern& p : patterns()) {
        if (!p.hasParts) {
            if (utf8 == p.source)
                return QCoreApplication::translate(kContext, p.source);
            continue;
        }
        const QRegularExpressionMatch m = p.match.match(text);
        if (!m.hasMatch())
            continue;
        QStringList parts;
        for (int i = 1; i <= m.lastCapturedIndex(); ++i)
            parts << lineInWindowLanguage(m.captured(i));
        return fillIn(QCoreApplication::translate(kContext, p.source), parts);
    }
    return text;
}

} // namespace

// A message of several lines (a failure and what it leaves behind) is one text a line.
QString windowMessage(const QString& text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines)
        line = lineInWindowLanguage(line);
    return lines.join(QLatin1Char('\n'));
}

QString windowMessage(const std::string& utf8)
{
    return windowMessage(QString::fromStdString(utf8));
}

} // namespace vantrel::app
