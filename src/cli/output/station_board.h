#pragma once
// What the station's readers are doing, on stderr, while they work. On a terminal: a live
// block of one line per reader at work (its stage; during the firmware, block n of N and the
// time left), redrawn in place below the lines that stay, which step it aside. Elsewhere (a
// log): one line each time a reader enters a stage, never more.

#include "cli/station/setup_stage.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdio>
#include <map>

namespace vantrel::cli {

// What a technician calls the port: the by-id name or the link's name, not its folder.
QString shortName(const QString& port);

class StationBoard : public QObject
{
public:
    explicit StationBoard(bool live);

    // A reader enters a stage (called on the main thread).
    void stage(const QString& reader, SetupStage stage);
    // The firmware's progress: `done` blocks of `blocks` acknowledged.
    void blocks(const QString& reader, int done, int blocks);
    // The reader's work is over: its line leaves the block.
    void finished(const QString& reader);
    // A line that stays (a reader plugged in, a result, a note): on a terminal the block
    // steps aside for it and comes back below it.
    void print(std::FILE* stream, const QString& line);
    // Takes the block away for good.
    void close();

    // The line a reader at work shows.
    struct Work
    {
        SetupStage stage = SetupStage::Reading;
        int done = 0;
        int blocks = 0;
        QElapsedTimer clock; // since the firmware's first block was due
    };
    static QString describe(const QString& reader, const Work& work);

private:
    void erase();
    void redraw();

    bool live_ = false;
    std::map<QString, Work> working_;
    int drawnLines_ = 0;
    bool dirty_ = false;
    bool closed_ = false;
    QTimer redrawTimer_;
};

} // namespace vantrel::cli
