#pragma once
// A real serial device server in front of a simulated reader: Debian's ser2net, started
// on free loopback ports with a configuration written to a temporary folder, serving the
// reader's pseudo-terminal raw ("tcp://") and as RFC 2217 ("rfc2217://").

#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>

namespace vantrel::testing {

// A loopback port that nothing listens on at this moment.
inline quint16 freeLoopbackPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

// True when something listens on 127.0.0.1:port (read from the kernel's table, so that
// no probe connection makes the server open the device).
inline bool loopbackPortListens(quint16 port)
{
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    const QByteArray local =
        "0100007F:" + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 3 && fields[1] == local && fields[3] == "0A")
            return true;
    }
    return false;
}

class DeviceServer
{
public:
    ~DeviceServer() { kill(); }

    // The ser2net program, or nothing where it is not installed.
    static QString program()
    {
        return QStandardPaths::findExecutable(
            QStringLiteral("ser2net"), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"),
                                        QStringLiteral("/sbin"), QStringLiteral("/bin")});
    }

    // Serves `device` (a pseudo-terminal path); false with the reason when it does not start.
    bool start(const QString& device, QString* why)
    {
        rawPort = freeLoopbackPort();
        rfc2217Port = freeLoopbackPort();
        while (rfc2217Port == rawPort)
            rfc2217Port = freeLoopbackPort();
        const QString config = dir_.filePath(QStringLiteral("ser2net.yaml"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly)) {
            *why = QStringLiteral("cannot write ") + config;
            return false;
        }
        const QString yaml = QStringLiteral("connection: &raw\n"
                                            "  accepter: tcp,127.0.0.1,%1\n"
                                            "  connector: serialdev,%3,9600n81,local\n"
                                            "connection: &rfc2217\n"
                                            "  accepter: telnet(rfc2217),tcp,127.0.0.1,%2\n"
                                            "  connector: serialdev,%3,9600n81,local\n")
                                 .arg(rawPort)
                                 .arg(rfc2217Port)
                                 .arg(device);
        file.write(yaml.toUtf8());
        file.close();
        process_.setProgram(program());
        process_.setArguments({QStringLiteral("-n"), QStringLiteral("-d"), QStringLiteral("-u"),
                               QStringLiteral("-c"), config});
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start();
        if (!process_.waitForStarted()) {
            *why = QStringLiteral("ser2net does not start: ") + process_.errorString();
            return false;
        }
        const QDeadlineTimer deadline(20000);
        while (!(loopbackPortListens(rawPort) && loopbackPortListens(rfc2217Port))) {
            if (deadline.hasExpired() || process_.state() != QProcess::Running) {
                *why = QStringLiteral("ser2net does not listen: ") +
                       QString::fromLocal8Bit(process_.readAll());
                return false;
            }
            QTest::qWait(10);
        }
        return true;
    }

    QString rawName() const { return QStringLiteral("tcp://127.0.0.1:%1").arg(rawPort); }
    QString rfc2217Name() const
    {
        return QStringLiteral("rfc2217://127.0.0.1:%1").arg(rfc2217Port);
    }

    // The server dies at once, as when its box loses power or is restarted.
    void kill()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(process_.processId()), SIGKILL);
        process_.waitForFinished(10000);
    }

    quint16 rawPort = 0;
    quint16 rfc2217Port = 0;

private:
    QTemporaryDir dir_;
    QProcess process_;
};

} // namespace vantrel::testing

// A macro because QSKIP has to return from the test function itself: only a machine
// without ser2net skips; a server that is there and fails to start fails the test.
#define START_DEVICE_SERVER(server, device)                                                        \
    do {                                                                                           \
        if (vantrel::testing::DeviceServer::program().isEmpty())                                   \
            QSKIP("ser2net is not installed (bash scripts/deps.sh --test installs it)");           \
        QString why_;                                                                              \
        QVERIFY2((server).start((device), &why_), qPrintable(why_));                               \
    } while (false)
