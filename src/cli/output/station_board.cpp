/*
 * Shows the work of several readers on stderr, either as a block redrawn in place or as plain
 * lines. The calls only change working_ and set dirty_; the timer turns that into at most one
 * redraw per interval. drawnLines_ ties redraw() and erase() together: it is how far up the cursor
 * must go to find the block again, so nothing else may write to the terminal except through
 * print().
 */
#include "cli/output/station_board.h"

#include "cli/output/board_texts.h"
#include "cli/output/lines.h"
#include "texts/firmware_texts.h"

#include <QByteArray>
#include <QStringList>

#include <algorithm>

namespace vantrel::cli {

QString shortName(const QString& port)
{
    // "/dev/serial/by-id/abc" gives "abc"; a name without a slash stays whole.
    const qsizetype slash = port.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? port : port.mid(slash + 1);
}

StationBoard::StationBoard(bool live) : live_(live)
{
    redrawTimer_.setInterval(kRedrawInterval);
    QObject::connect(&redrawTimer_, &QTimer::timeout, this, [this] {
        if (dirty_)
            redraw();
    });
    if (live_)
        redrawTimer_.start();
}

QString StationBoard::describe(const QString& reader, const Work& work)
{
    QString line = shortName(reader) + QStringLiteral(": ") + board_texts::setupStage(work.stage);
    if (work.stage == SetupStage::Firmware && work.blocks > 0)
        line += QStringLiteral(", ") +
                texts::firmwareProgress(work.done, work.blocks,
                                        std::chrono::milliseconds{work.clock.elapsed()});
    return line;
}

void StationBoard::stage(const QString& reader, SetupStage stage)
{
    Work& work = working_[reader];
    // A new entry already has the stage Reading, so the clock, not yet started, is what tells a
    // first call from a repeated one.
    if (work.stage == stage && work.clock.isValid())
        return;
    work.stage = stage;
    work.done = 0;
    work.blocks = 0;
    work.clock.start();
    if (live_)
        dirty_ = true;
    else
        printLine(stderr, describe(reader, work));
}

void StationBoard::blocks(const QString& reader, int done, int blocks)
{
    Work& work = working_[reader];
    if (work.stage != SetupStage::Firmware)
        return;
    // A new upload starts the clock afresh, so the time left is not reckoned from an earlier one.
    if (work.blocks != blocks || done == 0)
        work.clock.start();
    work.done = done;
    work.blocks = blocks;
    dirty_ = live_;
}

void StationBoard::finished(const QString& reader)
{
    if (working_.erase(reader) > 0)
        dirty_ = live_;
}

void StationBoard::print(std::FILE* stream, const QString& line)
{
    if (!live_ || closed_) {
        printLine(stream, line);
        return;
    }
    // The block must go before the line is printed, or the line would land below it and the next
    // redraw would overwrite it.
    erase();
    printLine(stream, line);
    redraw();
}

void StationBoard::close()
{
    redrawTimer_.stop();
    if (live_ && !closed_)
        erase();
    closed_ = true;
}

void StationBoard::erase()
{
    if (drawnLines_ == 0)
        return;
    const QByteArray out = "\x1b[" + QByteArray::number(drawnLines_) + "A\r\x1b[J";
    std::fwrite(out.constData(), 1, std::size_t(out.size()), stderr);
    std::fflush(stderr);
    drawnLines_ = 0;
}

void StationBoard::redraw()
{
    if (closed_)
        return;
    const auto [columns, rows] = stderrTerminalSize();
    // Room for the block below the last line that stays, one row kept for the cursor.
    const int room = std::max(1, rows - 2);
    QStringList lines;
    for (const auto& [reader, work] : working_) {
        // With 24 rows there is room for 22 lines: 30 readers show 21 and then "9 more", while 22
        // readers all fit. The rest is at least two here.
        if (int(lines.size()) == room - 1 && int(working_.size()) > room) {
            lines << board_texts::moreReadersAtWork(int(working_.size() - lines.size()));
            break;
        }
        lines << describe(reader, work);
    }
    // A line as wide as the terminal would wrap, and the block could no longer be found.
    const int width = std::max(1, columns - 1);
    QByteArray out;
    if (drawnLines_ > 0)
        out += "\x1b[" + QByteArray::number(drawnLines_) + "A";
    for (QString& line : lines) {
        if (line.size() > width)
            line.truncate(width);
        out += "\r\x1b[2K" + line.toUtf8() + "\n";
    }
    // Clears what is left of a taller block drawn before.
    out += "\r\x1b[J";
    std::fwrite(out.constData(), 1, std::size_t(out.size()), stderr);
    std::fflush(stderr);
    drawnLines_ = int(lines.size());
    dirty_ = false;
}

} // namespace vantrel::cli
