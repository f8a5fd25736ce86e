/*
 * Keeps the latest received lines in a bounded queue and turns them into display text, either
 * whole or only what is new. append() cuts the bytes at CR, LF or CR LF but stores them unchanged.
 * Lines have running numbers, and firstLine_ is that of the oldest one kept, so the shown position
 * still makes sense after old lines are dropped.
 */
#include "app/check_log.h"

#include "app/ansi_text.h"

#include <cstring>

namespace vantrel {

namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';

const QString kTimeFormat = QStringLiteral("HH:mm:ss.zzz");

} // namespace

// At least one line must stay, as appendToLine() uses back() after dropping the oldest.
CheckLog::CheckLog(std::size_t maxLines) : maxLines_(maxLines > 0 ? maxLines : 1) {}

void CheckLog::appendToLine(const char* bytes, qsizetype count, QTime arrivedAt, bool endsLine)
{
    // An unfinished line is continued and keeps its first arrival time.
    if (lines_.empty() || lines_.back().ended) {
        lines_.push_back({arrivedAt, {}, false});
        if (lines_.size() > maxLines_) {
            lines_.pop_front();
            ++firstLine_;
        }
    }
    Line& line = lines_.back();
    line.bytes.append(bytes, count);
    line.ended = endsLine;
}

void CheckLog::append(const QByteArray& bytes, QTime arrivedAt)
{
    const char* p = bytes.constData();
    const char* const end = p + bytes.size();
    while (p < end) {
        // Joins a CR LF split between two calls: "AB\r" then "\n" stays one line. Another LF
        // starts an empty line.
        if (*p == kLf && !lines_.empty() && lines_.back().ended &&
            lines_.back().bytes.endsWith(kCr)) {
            lines_.back().bytes.append(kLf);
            ++p;
            continue;
        }
        const char* lineEnd = p;
        while (lineEnd < end && *lineEnd != kCr && *lineEnd != kLf)
            ++lineEnd;
        const bool endsLine = lineEnd < end;
        appendToLine(p, (lineEnd - p) + (endsLine ? 1 : 0), arrivedAt, endsLine);
        p = endsLine ? lineEnd + 1 : lineEnd;
    }
}

void CheckLog::clear()
{
    firstLine_ += lines_.size();
    lines_.clear();
    markAllShown();
}

QByteArray CheckLog::received() const
{
    qsizetype size = 0;
    for (const Line& line : lines_)
        size += line.bytes.size();
    QByteArray out;
    out.reserve(size);
    for (const Line& line : lines_)
        out += line.bytes;
    return out;
}

void CheckLog::show(const Line& line, qsizetype from, bool timeStamps, QString& out)
{
    qsizetype contentEnd = line.bytes.size();
    if (line.ended)
        contentEnd -= line.bytes.endsWith("\r\n") ? 2 : 1;
    // After "AB\r" is shown, from is 3; adding LF makes contentEnd 4 - 2 = 2, so nothing is
    // repeated.
    if (from > contentEnd)
        return; // only the LF of a CR LF is new: its line break is shown already
    if (from == 0 && timeStamps)
        out += line.began.toString(kTimeFormat) + QLatin1Char(' ');
    if (from < contentEnd)
        out += app::fromAnsiBytes(
            QByteArray::fromRawData(line.bytes.constData() + from, contentEnd - from));
    if (line.ended)
        out += QLatin1Char('\n');
}

void CheckLog::markAllShown()
{
    // Points at the last line, not past it, since that line may still grow.
    shownLine_ = firstLine_ + (lines_.empty() ? 0 : lines_.size() - 1);
    shownBytes_ = lines_.empty() ? 0 : lines_.back().bytes.size();
}

QString CheckLog::text(bool timeStamps)
{
    QString out;
    for (const Line& line : lines_)
        show(line, 0, timeStamps, out);
    markAllShown();
    return out;
}

QString CheckLog::takeNewText(bool timeStamps)
{
    QString out;
    // Lines dropped before being shown are skipped.
    if (shownLine_ < firstLine_) {
        shownLine_ = firstLine_;
        shownBytes_ = 0;
    }
    for (quint64 n = shownLine_; n < firstLine_ + lines_.size(); ++n)
        show(lines_[std::size_t(n - firstLine_)], n == shownLine_ ? shownBytes_ : 0, timeStamps,
             out);
    markAllShown();
    return out;
}

} // namespace vantrel
