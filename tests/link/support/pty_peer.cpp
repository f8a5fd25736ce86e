#include "pty_peer.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

PtyPeer::PtyPeer() = default;

PtyPeer::~PtyPeer()
{
    hangUp();
}

bool PtyPeer::start()
{
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master_ < 0) {
        error_ =
            QStringLiteral("posix_openpt: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    if (grantpt(master_) != 0 || unlockpt(master_) != 0 || !ptsname(master_)) {
        error_ = QStringLiteral("pty setup: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        hangUp();
        return false;
    }
    slavePath_ = QString::fromLocal8Bit(ptsname(master_));
    // Raw on the master side too, so that CR and 0xC0 pass unchanged both ways.
    termios tio{};
    if (tcgetattr(master_, &tio) == 0) {
        cfmakeraw(&tio);
        tcsetattr(master_, TCSANOW, &tio);
    }
    notifier_ = std::make_unique<QSocketNotifier>(master_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &PtyPeer::onReadable);
    writeNotifier_ = std::make_unique<QSocketNotifier>(master_, QSocketNotifier::Write);
    writeNotifier_->setEnabled(false);
    connect(writeNotifier_.get(), &QSocketNotifier::activated, this, &PtyPeer::flushOutgoing);
    return true;
}

void PtyPeer::send(const QByteArray& bytes)
{
    if (master_ < 0)
        return;
    outgoing_.append(bytes);
    flushOutgoing();
}

void PtyPeer::flushOutgoing()
{
    // The line's buffer holds a few KiB; the rest waits until the link has read, since
    // both ends run on the one test thread.
    while (master_ >= 0 && !outgoing_.isEmpty()) {
        const ssize_t n = ::write(master_, outgoing_.constData(), size_t(outgoing_.size()));
        if (n > 0) {
            outgoing_.remove(0, n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    if (writeNotifier_)
        writeNotifier_->setEnabled(master_ >= 0 && !outgoing_.isEmpty());
}

void PtyPeer::answerAfter(qsizetype trigger, QList<QByteArray> pieces,
                          std::chrono::milliseconds gap)
{
    trigger_ = trigger;
    pieces_ = std::move(pieces);
    gap_ = gap;
}

void PtyPeer::hangUp()
{
    notifier_.reset();
    writeNotifier_.reset();
    outgoing_.clear();
    if (master_ >= 0) {
        ::close(master_);
        master_ = -1;
    }
    pieces_.clear();
    trigger_ = -1;
}

void PtyPeer::onReadable()
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0) {
            // EIO while the slave is closed: stop listening until it is opened again.
            // EIO while nobody holds the slave open; the notifier would fire without end,
            // so it rests until the link may have opened it.
            if (n < 0 && errno == EIO && notifier_) {
                notifier_->setEnabled(false);
                QTimer::singleShot(20, this, [this] {
                    if (notifier_)
                        notifier_->setEnabled(true);
                });
            }
            break;
        }
        received_.append(buffer, n);
    }
    if (trigger_ >= 0 && received_.size() >= trigger_) {
        trigger_ = -1;
        QTimer::singleShot(gap_, this, &PtyPeer::sendNextPiece);
    }
}

void PtyPeer::sendNextPiece()
{
    if (pieces_.isEmpty())
        return;
    send(pieces_.takeFirst());
    if (!pieces_.isEmpty())
        QTimer::singleShot(gap_, this, &PtyPeer::sendNextPiece);
}
