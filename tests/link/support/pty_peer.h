#pragma once
// The far end of a pseudo-terminal, driven from the test's own event loop: it records
// what the link wrote and answers with scripted pieces, each arriving on its own.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

class QSocketNotifier;

class PtyPeer : public QObject
{
    Q_OBJECT
public:
    PtyPeer();
    ~PtyPeer() override;

    // False, with the reason in error(), when no pseudo-terminal can be had.
    bool start();
    QString error() const { return error_; }
    // The slave path the link opens.
    QString slavePath() const { return slavePath_; }

    // Everything received from the link so far (read as it arrives).
    QByteArray received() const { return received_; }
    void clearReceived() { received_.clear(); }

    // Writes from the peer's side: at once as far as the line takes it, the rest as the
    // link reads.
    void send(const QByteArray& bytes);
    // Once `trigger` bytes have arrived from the link, sends `pieces` one after the
    // other, `gap` apart, the first `gap` after the trigger.
    void answerAfter(qsizetype trigger, QList<QByteArray> pieces,
                     std::chrono::milliseconds gap = std::chrono::milliseconds{30});
    // The line goes away: the master side is closed.
    void hangUp();

private:
    void onReadable();
    void sendNextPiece();
    void flushOutgoing();

    int master_ = -1;
    QString slavePath_;
    QString error_;
    QByteArray received_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::unique_ptr<QSocketNotifier> writeNotifier_;
    QByteArray outgoing_;
    qsizetype trigger_ = -1;
    QList<QByteArray> pieces_;
    std::chrono::milliseconds gap_{30};
};
