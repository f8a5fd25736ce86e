#pragma once
// The progress of a firmware update on several ports, on stderr: on a terminal a live
// block of one line per port, redrawn in place; elsewhere plain lines at every tenth of
// the way, so that logs stay clean.

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <vector>

namespace vantrel::cli {

// How far an upload is: "block 25 of 114, 21%, 26 s left" (the time left once a block is
// done, at the pace so far).
QString firmwareProgressText(int done, int blocks, qint64 elapsedMs);

class ProgressBoard : public QObject
{
public:
    ProgressBoard(const QStringList& ports, bool live);

    // Called on the main thread (the port threads post to it).
    void setBlocks(int port, int blocks);
    void blockDone(int port, int block);
    void portDone(int port, bool ok);
    // Words for the technician while the ports run (an interrupt's note): on a terminal
    // below the ports' lines, elsewhere one line at once.
    void say(const QString& note);
    // Draws the final state and leaves the cursor below the block.
    void finish();

private:
    struct Port
    {
        QString name;
        int blocks = 0;
        int done = 0;
        int lastTenth = -1;
        enum class End { Running, Succeeded, Failed } end = End::Running;
        QElapsedTimer clock;
    };
    QString lineFor(const Port& port) const;
    void redraw();
    // The lines of one drawing for a terminal of this size: every line cut to the width;
    // with more ports than rows, the running ports and one line that sums up the others.
    QStringList frame(int columns, int rows) const;

    std::vector<Port> ports_;
    bool live_ = false;
    int drawnLines_ = 0;
    QStringList notes_;
    bool dirty_ = false;
    QTimer redrawTimer_;
};

} // namespace vantrel::cli
