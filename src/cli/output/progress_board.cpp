#include "cli/output/progress_board.h"

#include "cli/output/lines.h"
#include "texts/firmware_texts.h"

#include <algorithm>
#include <cstdio>

namespace vantrel::cli {

ProgressBoard::ProgressBoard(const QStringList& ports, bool live) : live_(live)
{
    ports_.resize(std::size_t(ports.size()));
    for (qsizetype i = 0; i < ports.size(); ++i)
        ports_[std::size_t(i)].name = ports[i];
    redrawTimer_.setInterval(kRedrawInterval);
    QObject::connect(&redrawTimer_, &QTimer::timeout, this, [this] {
        if (dirty_)
            redraw();
    });
    if (live_) {
        redraw();
        redrawTimer_.start();
    }
}

void ProgressBoard::setBlocks(int port, int blocks)
{
    Port& p = ports_[std::size_t(port)];
    p.blocks = blocks;
    p.done = 0;
    // The clock starts once the block count is known, so the wait for the boot-loader does not
    // enter the time left.
    p.clock.start();
    dirty_ = true;
}

void ProgressBoard::blockDone(int port, int block)
{
    Port& p = ports_[std::size_t(port)];
    // Blocks are counted from 0 here: the end of block 4 means 5 are done.
    p.done = block + 1;
    dirty_ = true;
    if (live_ || p.blocks <= 0)
        return;
    // Whole tenths keep a log short. Of 45 blocks, 5 to 8 done all give 1, and 9 done gives 2 and
    // the next line.
    const int tenth = p.done * 10 / p.blocks;
    if (tenth != p.lastTenth) {
        p.lastTenth = tenth;
        printLine(stderr, lineFor(p));
    }
}

void ProgressBoard::portDone(int port, bool ok)
{
    ports_[std::size_t(port)].end = ok ? Port::End::Succeeded : Port::End::Failed;
    dirty_ = true;
}

QString ProgressBoard::lineFor(const Port& p) const
{
    if (p.end == Port::End::Failed)
        return p.name + QStringLiteral(": failed");
    if (p.blocks <= 0)
        return p.name + QStringLiteral(": starting the boot-loader");
    return p.name + QStringLiteral(": ") +
           texts::firmwareProgress(p.done, p.blocks, std::chrono::milliseconds{p.clock.elapsed()});
}

QStringList ProgressBoard::frame(int columns, int rows) const
{
    QStringList lines;
    const auto running = [](const Port& p) { return p.end == Port::End::Running; };
    // One row stays free for the cursor below the block.
    const int room = std::max(1, rows - 1 - int(notes_.size()));
    if (int(ports_.size()) <= room) {
        for (const Port& p : ports_)
            lines << lineFor(p);
    } else {
        // The running ports first, as many as fit beside the summary line.
        int shown = 0;
        int succeeded = 0;
        int failed = 0;
        int waiting = 0;
        for (const Port& p : ports_) {
            // One line is kept for the summary. With room for 20 and 30 ports, of which 25 run, 4
            // succeeded and 1 failed, 19 running ports are listed and the last line says 6 more
            // running, 4 done, 1 failed.
            if (running(p) && shown < room - 1) {
                lines << lineFor(p);
                ++shown;
            } else if (p.end == Port::End::Succeeded) {
                ++succeeded;
            } else if (p.end == Port::End::Failed) {
                ++failed;
            } else {
                ++waiting;
            }
        }
        QStringList parts;
        if (waiting > 0)
            parts << QStringLiteral("%1 more running").arg(waiting);
        parts << QStringLiteral("%1 done").arg(succeeded)
              << QStringLiteral("%1 failed").arg(failed);
        lines << QStringLiteral("%1 ports: ").arg(ports_.size()) + parts.join(QStringLiteral(", "));
    }
    lines << notes_;
    // A line as wide as the terminal would wrap, and the cursor would no longer find the
    // top of the block.
    const int width = std::max(1, columns - 1);
    for (QString& line : lines) {
        if (line.size() > width)
            line.truncate(width);
    }
    return lines;
}

void ProgressBoard::redraw()
{
    const auto [columns, rows] = stderrTerminalSize();
    QByteArray out;
    // Each line drawn ends in a line break, so the cursor rests one row below the block and this
    // many rows up is its first line.
    if (drawnLines_ > 0)
        out += "\x1b[" + QByteArray::number(drawnLines_) + "A";
    const QStringList lines = frame(columns, rows);
    for (const QString& line : lines)
        out += "\r\x1b[2K" + line.toUtf8() + "\n";
    // Whatever a longer drawing left below goes.
    out += "\x1b[J";
    std::fwrite(out.constData(), 1, std::size_t(out.size()), stderr);
    std::fflush(stderr);
    drawnLines_ = int(lines.size());
    dirty_ = false;
}

void ProgressBoard::say(const QString& note)
{
    if (!live_) {
        printLine(stderr, note);
        return;
    }
    // Notes are part of each frame from here on, because the block is drawn over itself.
    notes_ << note;
    redraw();
}

void ProgressBoard::finish()
{
    redrawTimer_.stop();
    if (live_)
        redraw();
}

} // namespace vantrel::cli
