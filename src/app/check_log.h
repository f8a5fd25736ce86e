#pragma once
// What the check view has received, line by line as it arrived: the bytes exactly as
// received (for "Сохранить в файл…") with the time each line began (for "Время прихода").
// Only the last lines are kept, as a terminal keeps its scroll-back.

#include <QByteArray>
#include <QString>
#include <QTime>

#include <cstddef>
#include <deque>

namespace vantrel {

class CheckLog
{
public:
    explicit CheckLog(std::size_t maxLines);

    // A batch of received bytes. A line ends at CR, LF or CR LF; an LF right after a CR
    // belongs to the CR's line, also when it comes with the next batch.
    void append(const QByteArray& bytes, QTime arrivedAt);
    void clear();

    // The kept lines' bytes, exactly as received.
    QByteArray received() const;
    std::size_t lineCount() const { return lines_.size(); }

    // The kept lines as the view shows them: one line break per line end, each line led
    // by the time it began when `timeStamps`. Marks everything as shown.
    QString text(bool timeStamps);
    // What arrived since the last text() or takeNewText(), to go at the end of what is
    // shown; lines dropped meanwhile are left out.
    QString takeNewText(bool timeStamps);

private:
    struct Line
    {
        QTime began;
        QByteArray bytes; // as received, its line end included
        bool ended = false;
    };

    void appendToLine(const char* bytes, qsizetype count, QTime arrivedAt, bool endsLine);
    static void show(const Line& line, qsizetype from, bool timeStamps, QString& out);
    void markAllShown();

    std::size_t maxLines_;
    std::deque<Line> lines_;
    // Lines are numbered from the first ever received; the front of lines_ is firstLine_.
    quint64 firstLine_ = 0;
    // The line being shown and how many of its bytes the view already has.
    quint64 shownLine_ = 0;
    qsizetype shownBytes_ = 0;
};

} // namespace vantrel
