#pragma once
// A device server's host looked up and connected: its addresses are tried in turn while
// the time allows, the lookup and the connects sharing one time-out.

#include "link/host_lookup.h"

#include <QAbstractSocket>
#include <QElapsedTimer>
#include <QTimer>

#include <chrono>
#include <string>

namespace vantrel {

class HostConnect : public OpenStage
{
    Q_OBJECT
public:
    HostConnect(QAbstractSocket& socket, std::string host, quint16 port,
                std::chrono::milliseconds limit, QObject* parent = nullptr);

    // How long the connect that succeeded took, from its start to the server's accept (of
    // whatever answers it: a forwarder or a tunnel answers itself).
    std::chrono::milliseconds connectTook() const { return connectTook_; }

protected:
    void begin() override;
    void halt() override;

private:
    void takeAddresses();
    void connectNext();
    void takeSocketError(QAbstractSocket::SocketError error);
    void failConnect();

    QAbstractSocket& socket_;
    HostLookup lookup_;
    quint16 port_;
    std::chrono::milliseconds limit_;
    QTimer deadline_;
    QElapsedTimer since_;
    QElapsedTimer attempt_;
    QList<QHostAddress> addresses_;
    qsizetype nextAddress_ = 0;
    std::chrono::milliseconds connectTook_{0};
};

} // namespace vantrel
