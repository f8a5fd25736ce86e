#pragma once
// The line of a front end that listens to what the reader sends on its own (the window's
// check view, the command line's monitor): the port opened with the exchange's settling
// steps, awaited, then every byte that arrives handed out as it comes. Nothing here runs an
// event loop of its own. Between listenings the window lends the same port to its jobs.

#include "link/line_loss.h"
#include "link/port_open_failure.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace vantrel {

class Transport;
class TransportExchange;

class ListeningLine : public QObject
{
    Q_OBJECT
public:
    explicit ListeningLine(QObject* parent = nullptr);
    ~ListeningLine() override;

    // The port name of a port-list text: the text up to its first blank.
    static QString portNameFromListText(const QString& listText);

    // Opens `portName` (taken whole: close, 100 ms, 9600 baud, 100 ms, the name,
    // `extraPause`, open), discards what the line held, and from then on hands out through
    // idleBytesArrived whatever arrives. False when the port does not open; openFailure()
    // then says why (cause Stopped after a stop).
    QCoro::Task<bool> open(QString portName,
                           std::chrono::milliseconds extraPause = std::chrono::milliseconds{0});
    // A pause while listening, for the line to settle; ends at once after a stop.
    QCoro::Task<> settle(std::chrono::milliseconds duration);
    // Ends an open or a settling under way at once.
    void stop();

    const PortOpenFailure& openFailure() const { return openFailure_; }
    QString deviceName() const;
    bool isOpen() const;
    // Closes at once (what is still queued leaves afterwards); nothing is handed out any
    // more.
    void close();
    // The latest bytes handed out, kept as a short tail.
    std::string received() const { return tail_.toStdString(); }

    // The port itself, closed and made for `portName`, lent to a job that awaits it through
    // its own exchange: until endLoan() nothing that arrives is taken here.
    Transport& lendTransport(const QString& portName);
    void endLoan() { lent_ = false; }

signals:
    // Bytes that arrived while listening.
    void idleBytesArrived(const QByteArray& bytes);
    // The port failed under us (device gone, the server closed); it has been closed.
    void portLost(const vantrel::LineLoss& loss);

private:
    void useTransportFor(const QString& portName);
    void takeArrivedBytes();
    void endSession();

    std::unique_ptr<Transport> transport_;
    // The open and the settling are awaited on an exchange over the port; it reads nothing
    // once the line listens.
    std::unique_ptr<TransportExchange> session_;
    PortOpenFailure openFailure_;
    QByteArray tail_;
    bool listening_ = false;
    bool lent_ = false;
};

} // namespace vantrel
