#pragma once
// A TCP forwarder on loopback that holds every chunk for a given time in each direction:
// network delay without kernel modules. It runs on a thread of its own, so that it keeps
// forwarding while the test waits for a program it started.

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>

namespace vantrel::testing {

class DelayForwarder
{
public:
    DelayForwarder(quint16 upstreamPort, std::chrono::milliseconds delay)
        : upstreamPort_(upstreamPort), delay_(delay)
    {
        context_.moveToThread(&thread_);
        thread_.start();
        QMetaObject::invokeMethod(
            &context_, [this] { listen(); }, Qt::BlockingQueuedConnection);
    }

    ~DelayForwarder()
    {
        QMetaObject::invokeMethod(
            &context_,
            [this] {
                for (QObject* child : context_.children())
                    delete child;
            },
            Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }

    quint16 port() const { return port_; }
    // Bytes passed on to the server so far, and how many connections to it have ended:
    // once one has, everything a client sent through it was passed on or dropped.
    qint64 bytesToServer() const { return bytesToServer_; }
    int serverConnectionsEnded() const { return serverConnectionsEnded_; }
    QString rfc2217Name() const { return QStringLiteral("rfc2217://127.0.0.1:%1").arg(port_); }
    QString rawName() const { return QStringLiteral("tcp://127.0.0.1:%1").arg(port_); }

private:
    void listen()
    {
        auto* server = new QTcpServer(&context_);
        server->listen(QHostAddress::LocalHost, 0);
        port_ = server->serverPort();
        QObject::connect(server, &QTcpServer::newConnection, &context_, [this, server] {
            while (QTcpSocket* client = server->nextPendingConnection()) {
                client->setParent(&context_);
                auto* upstream = new QTcpSocket(&context_);
                upstream->connectToHost(QHostAddress::LocalHost, upstreamPort_);
                QObject::connect(upstream, &QTcpSocket::disconnected, &context_,
                                 [this] { ++serverConnectionsEnded_; });
                pipe(client, upstream, &bytesToServer_);
                pipe(upstream, client, nullptr);
            }
        });
    }

    // Bytes from `from` reach `to` after the delay, in order, counted in `passed`; a close
    // follows the bytes.
    void pipe(QTcpSocket* from, QTcpSocket* to, std::atomic<qint64>* passed)
    {
        QPointer<QTcpSocket> target(to);
        QObject::connect(from, &QTcpSocket::readyRead, &context_, [this, from, target, passed] {
            const QByteArray bytes = from->readAll();
            QTimer::singleShot(delay_, Qt::PreciseTimer, &context_, [target, bytes, passed] {
                if (target && target->write(bytes) > 0 && passed)
                    *passed += bytes.size();
            });
        });
        QObject::connect(from, &QTcpSocket::disconnected, &context_, [this, target] {
            QTimer::singleShot(delay_, Qt::PreciseTimer, &context_, [target] {
                if (target)
                    target->disconnectFromHost();
            });
        });
    }

    quint16 upstreamPort_;
    std::chrono::milliseconds delay_;
    quint16 port_ = 0;
    std::atomic<qint64> bytesToServer_{0};
    std::atomic<int> serverConnectionsEnded_{0};
    QObject context_;
    QThread thread_;
};

} // namespace vantrel::testing
