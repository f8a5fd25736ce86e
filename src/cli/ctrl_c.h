#pragma once
// Ctrl-C (SIGINT, or SIGTERM) for a command that runs until told to stop: the first one
// asks it to finish what it has begun, a second one to stop at once. Both arrive as signals
// on the main thread's event loop. A closed pipe and a hang-up never end the program.

#include <QObject>

namespace vantrel::cli {

class CtrlC : public QObject
{
    Q_OBJECT
public:
    CtrlC();
    ~CtrlC() override;
    CtrlC(const CtrlC&) = delete;
    CtrlC& operator=(const CtrlC&) = delete;

signals:
    void finishing();
    void stopping();

private:
    Q_INVOKABLE void arrived();
    int count_ = 0;
    struct Handlers;
    Handlers* handlers_ = nullptr;
};

// Called first on a thread that talks to a reader: Ctrl-C is then taken by the main thread
// alone, and never interrupts a system call of that thread's port.
void keepCtrlCOffThisThread();

} // namespace vantrel::cli
