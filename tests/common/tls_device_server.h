#pragma once
// Debian's ser2net serving one reader's pseudo-terminal inside TLS, as a site's device
// server does, on free loopback ports: raw and RFC 2217 inside TLS, each with and without
// client certificates (ssl(clientauth) and an authdir), ports whose certificate is
// expired, not yet valid or made out to another host, and the same device plain (raw and
// RFC 2217), for the names that do not fit their port.

#include "common/device_server.h"
#include "common/test_certificates.h"

#include <map>

namespace vantrel::testing {

class TlsDeviceServer
{
public:
    ~TlsDeviceServer() { kill(); }

    enum Port {
        TlsRaw,           // ssl(server.crt)
        TlsRfc2217,       // telnet(rfc2217),ssl(server.crt)
        TlsRawClientAuth, // ssl(server.crt, clientauth)
        TlsRfc2217ClientAuth,
        Expired,        // ssl(expired.crt)
        NotYetValid,    // ssl(future.crt)
        OtherHost,      // ssl(otherhost.crt), made out to gw-west.example
        PlainRaw,       // tcp
        PlainRfc2217,   // telnet(rfc2217)
        CommonNameOnly, // ssl(commonname.crt): CN=127.0.0.1, made out to other.example
        UntrustedChain, // ssl(chained.crt): through an intermediate of an untrusted root
        HugeChain,      // ssl(huge.crt): a chain of 2.3 MB
    };

    bool start(const QString& device, const TestCertificates& certificates, QString* why)
    {
        const auto ssl = [&](const char* name, bool clientAuth) {
            return QStringLiteral("ssl(key=%1,cert=%2%3)")
                .arg(certificates.path(QString::fromLatin1(name) + QStringLiteral(".key")),
                     certificates.path(QString::fromLatin1(name) + QStringLiteral(".crt")),
                     clientAuth ? QStringLiteral(",clientauth") : QString());
        };
        const QString telnet = QStringLiteral("telnet(rfc2217),");
        const std::map<Port, std::pair<QString, bool>> accepters = {
            {TlsRaw, {ssl("server", false), false}},
            {TlsRfc2217, {telnet + ssl("server", false), false}},
            {TlsRawClientAuth, {ssl("server", true), true}},
            {TlsRfc2217ClientAuth, {telnet + ssl("server", true), true}},
            {Expired, {ssl("expired", false), false}},
            {NotYetValid, {ssl("future", false), false}},
            {OtherHost, {ssl("otherhost", false), false}},
            {PlainRaw, {QString(), false}},
            {PlainRfc2217, {QStringLiteral("telnet(rfc2217)"), false}},
            {CommonNameOnly, {ssl("commonname", false), false}},
            {UntrustedChain, {ssl("chained", false), false}},
            {HugeChain, {ssl("huge", false), false}},
        };
        QString yaml;
        for (const auto& [port, accepter] : accepters) {
            quint16 number = freeLoopbackPort();
            while (isTaken(number))
                number = freeLoopbackPort();
            ports_[port] = number;
            const QString layers =
                accepter.first.isEmpty() ? QString() : accepter.first + QLatin1Char(',');
            yaml += QStringLiteral("connection: &port%1\n"
                                   "  accepter: %2tcp,127.0.0.1,%3\n"
                                   "  connector: serialdev,%4,9600n81,local\n")
                        .arg(int(port))
                        .arg(layers)
                        .arg(number)
                        .arg(device);
            if (accepter.second)
                yaml += QStringLiteral("  options:\n    authdir: %1\n").arg(certificates.authDir());
        }
        const QString config = dir_.filePath(QStringLiteral("ser2net.yaml"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly) || file.write(yaml.toUtf8()) < 0) {
            *why = QStringLiteral("cannot write ") + config;
            return false;
        }
        file.close();
        process_.setProgram(DeviceServer::program());
        process_.setArguments({QStringLiteral("-n"), QStringLiteral("-d"), QStringLiteral("-u"),
                               QStringLiteral("-c"), config});
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start();
        if (!process_.waitForStarted()) {
            *why = QStringLiteral("ser2net does not start: ") + process_.errorString();
            return false;
        }
        const QDeadlineTimer deadline(20000);
        for (const auto& [port, number] : ports_) {
            while (!loopbackPortListens(number)) {
                if (deadline.hasExpired() || process_.state() != QProcess::Running) {
                    *why = QStringLiteral("ser2net does not listen: ") +
                           QString::fromLocal8Bit(process_.readAll());
                    return false;
                }
                QTest::qWait(10);
            }
        }
        return true;
    }

    quint16 port(Port which) const { return ports_.at(which); }
    // The port's name with the scheme given: "rfc2217+tls://127.0.0.1:PORT" and the like.
    QString name(const char* scheme, Port which) const
    {
        return QString::fromLatin1(scheme) + QStringLiteral("127.0.0.1:") +
               QString::number(port(which));
    }

    void kill()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(process_.processId()), SIGKILL);
        process_.waitForFinished(10000);
    }

private:
    bool isTaken(quint16 number) const
    {
        for (const auto& [port, taken] : ports_) {
            if (taken == number)
                return true;
        }
        return false;
    }

    QTemporaryDir dir_;
    QProcess process_;
    std::map<Port, quint16> ports_;
};

} // namespace vantrel::testing
