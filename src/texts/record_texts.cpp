/*
 * Puts into English what went wrong when the site's record was opened, read or written. The causes
 * the program tells apart are chosen by switches over their enumerators, while system errors keep
 * the system's own wording through systemReason. For a report, recordLinesSkipped joins the two
 * line helpers: recordLineFault explains each line it can name, and recordLineNumbers sums up when
 * more were skipped than are named. No state is kept between calls, so each text depends on its
 * arguments alone.
 */
#include "texts/record_texts.h"

#include "texts/terminal_escaping.h"

#include "core/reader_settings.h"

namespace vantrel::texts {

QString recordOpenRefusal(const RecordOpen& open)
{
    using R = RecordOpen::Result;
    switch (open.result) {
    case R::Opened:
        // An opened record has nothing to refuse, so this leaves the switch and the result is an
        // empty string.
        break;
    case R::IsALink:
        return QStringLiteral("it is a symbolic link (a record is never written through a link)");
    case R::IsAFolder:
        return QStringLiteral("it is a folder");
    case R::IsAFifo:
        return QStringLiteral("it is a FIFO, not a regular file");
    case R::IsADevice:
        return QStringLiteral("it is a device, not a regular file");
    case R::IsNotAFile:
        return QStringLiteral("it is not a regular file");
    case R::Failed:
        return open.systemText;
    }
    return {};
}

QString recordLineFault(const RecordLineFault& fault)
{
    using K = RecordLineFault::Kind;
    using E = RecordLineFault::Expected;
    const auto member = QString::fromStdString(fault.member);
    switch (fault.kind) {
    case K::NotJson:
        return QStringLiteral("not JSON");
    case K::NotAnObject:
        return QStringLiteral("not a JSON object");
    case K::MissingMember:
        return QStringLiteral("no \"%1\"").arg(member);
    case K::WrongType: {
        QString expected;
        switch (fault.expected) {
        case E::Text:
            expected = QStringLiteral("a text");
            break;
        case E::TrueOrFalse:
            expected = QStringLiteral("true or false");
            break;
        case E::TrueFalseOrNull:
            expected = QStringLiteral("true, false or null");
            break;
        case E::TextOrNull:
            expected = QStringLiteral("a text or null");
            break;
        case E::List:
            expected = QStringLiteral("a list");
            break;
        case E::Object:
            expected = QStringLiteral("an object");
            break;
        case E::Number:
            expected = QStringLiteral("a number or null");
            break;
        }
        // All three texts go in with one arg call, so a value from the record that happens to hold
        // "%3" is shown as it stands and is not taken for a place to fill.
        return QStringLiteral("\"%1\" is %2, not %3")
            .arg(member, QString::fromStdString(fault.value), expected);
    }
    case K::OutOfRange:
        return QStringLiteral("\"%1\" is %2, no Wiegand type (0 to %3 bits)")
            .arg(member, QString::fromStdString(fault.value))
            .arg(kMaxReportedWiegandBits);
    case K::TooLong:
        return QStringLiteral("longer than %1 bytes, far beyond any record line")
            .arg(kMaxRecordLineBytes);
    }
    return {};
}

QString recordLineNumbers(const std::vector<SkippedRecordLine>& named, std::int64_t count)
{
    // Neighbours run together: "lines 3, 7-9 and 12".
    QStringList runs;
    for (std::size_t i = 0; i < named.size();) {
        std::size_t j = i;
        while (j + 1 < named.size() && named[j + 1].line == named[j].line + 1)
            ++j;
        runs << (i == j ? QString::number(named[i].line)
                        : QStringLiteral("%1-%2").arg(named[i].line).arg(named[j].line));
        i = j + 1;
    }
    // The count includes the named lines: 43 in all with 3 named leaves "40 more".
    const auto more = count - std::int64_t(named.size());
    if (more > 0)
        runs << QStringLiteral("%1 more").arg(more);
    QString list = runs.join(QStringLiteral(", "));
    // Runs hold no comma themselves, so the last ", " is the separator before the final run, and 2
    // is its length. With a single run there is no separator and lastIndexOf would give -1, hence
    // the check.
    if (runs.size() > 1) {
        const auto last = list.lastIndexOf(QStringLiteral(", "));
        list.replace(last, 2, QStringLiteral(" and "));
    }
    // Singular or plural follows the number of lines, not of runs: "7-9" is one run but still
    // takes "lines".
    return (count == 1 ? QStringLiteral("line ") : QStringLiteral("lines ")) + list;
}

QStringList recordLinesSkipped(const QString& fileName, const RecordReading& reading)
{
    QStringList lines;
    // Escaping is done on the finished line, so it covers the file name and the values quoted from
    // the record as well as the fixed words.
    for (const SkippedRecordLine& skipped : reading.skipped())
        lines << escapedForTerminal(
            QStringLiteral("%1:%2: line skipped: %3")
                .arg(fileName, QString::number(skipped.line), recordLineFault(skipped.fault)));
    if (reading.skippedCount() > std::int64_t(reading.skipped().size()))
        lines << escapedForTerminal(
            QStringLiteral("%1: %2 skipped in all")
                .arg(fileName, recordLineNumbers(reading.skipped(), reading.skippedCount())));
    return lines;
}

namespace {

// The system's own words for an error number: "No space left on device".
QString systemReason(const std::error_code& error)
{
    // The message comes as plain bytes, which are read here in the locale's encoding.
    return QString::fromLocal8Bit(error.message());
}

} // namespace

QString recordNotOpened(const QString& fileName, const std::error_code& error)
{
    // The name is joined with +, not filled in by arg, so a percent sign in it stays as it is.
    // Comparing with std::errc tests a portable condition, so a platform's own code that maps to
    // it gets the folder wording too.
    return fileName + QStringLiteral(": cannot open the site's record for appending: ") +
           (error == std::errc::is_a_directory ? QStringLiteral("is a folder")
                                               : systemReason(error));
}

QString recordNotWritten(const QString& fileName, const std::error_code& error)
{
    return fileName + QStringLiteral(": cannot write the site's record: ") + systemReason(error);
}

QString doorsWithoutRecordLine(int count, const std::error_code& error)
{
    return (count == 1 ? QStringLiteral("1 door has no line")
                       : QStringLiteral("%1 doors have no line").arg(count)) +
           QStringLiteral(" in the site's record: ") + systemReason(error);
}

} // namespace vantrel::texts
