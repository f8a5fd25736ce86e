/*
 * Keeps the state of each port's upload and shows it on stderr in one of two ways. Setters change
 * a port's state and mark the board dirty. On a live board a timer redraws the whole block when
 * something has changed; otherwise blockDone prints a line itself when a new tenth is reached. A
 * port is addressed by its index in the list given at construction.
 */
#include "cli/progress_board.h"

#include "cli/cli_common.h"

#include <cstdio>

namespace vantrel::cli {

namespace {

// A terminal is redrawn at most this often, whatever the number of ports.
constexpr auto kRedrawInterval = std::chrono::milliseconds{100};

} // namespace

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
    p.clock.start();
    dirty_ = true;
}

void ProgressBoard::blockDone(int port, int block)
{
    Port& p = ports_[std::size_t(port)];
    p.done = block + 1;
    dirty_ = true;
    if (live_ || p.blocks <= 0)
        return;
    // With 20 blocks, block 0 gives tenth 0 and prints, since lastTenth starts at -1; block 1
    // gives 1 and prints; block 2 still gives 1 and does not.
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
    const int percent = p.done * 100 / p.blocks;
    QString line = QStringLiteral("%1: block %2 of %3, %4%").arg(p.name).arg(p.done).arg(p.blocks).arg(percent);
    if (p.done > 0 && p.done < p.blocks) {
        const qint64 elapsed = p.clock.elapsed();
        // At 5 of 20 blocks after 4100 ms, 4100 * 15 / 5 leaves 12300 ms, which is rounded up and
        // shown as 13 s.
        const qint64 left = elapsed * (p.blocks - p.done) / p.done;
        line += QStringLiteral(", %1 s left").arg((left + 999) / 1000);
    }
    return line;
}

void ProgressBoard::redraw()
{
    QByteArray out;
    // A drawing ends below the block, so the next one first moves the cursor up by one row per
    // port.
    if (drawn_)
        out += "\x1b[" + QByteArray::number(qsizetype(ports_.size())) + "A";
    for (const Port& p : ports_)
        out += "\r\x1b[2K" + lineFor(p).toUtf8() + "\n";
    std::fwrite(out.constData(), 1, std::size_t(out.size()), stderr);
    std::fflush(stderr);
    drawn_ = true;
    dirty_ = false;
}

void ProgressBoard::finish()
{
    redrawTimer_.stop();
    if (live_)
        redraw();
}

} // namespace vantrel::cli
