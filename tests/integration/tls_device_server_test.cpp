// The window against a simulated reader behind a real ser2net serving TLS: the port list
// takes tls:// and rfc2217+tls:// names with the credentials a site gives their server,
// reads and listens through them, and says in its own words why a server is refused.
#include "common/tls_device_server.h"
#include "link/network_port.h"
#include "link/tls_setup.h"
#include "support/reader_bench.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using vantrel::testing::ReaderBench;
using vantrel::testing::TestCertificates;
using vantrel::testing::TlsDeviceServer;

class TlsDeviceServerTest : public QObject
{
    Q_OBJECT
    QTemporaryDir settingsHome_;
    std::unique_ptr<TestCertificates> certificates_;

    // The credentials a site file gives the server behind `name`.
    void trustForPort(const QString& name, bool clientCertificate)
    {
        vantrel::TlsCredentials credentials;
        credentials.caFile = certificates_->path("ca.crt").toStdString();
        if (clientCertificate) {
            credentials.certFile = certificates_->path("client.crt").toStdString();
            credentials.keyFile = certificates_->path("client.key").toStdString();
        }
        vantrel::setTlsCredentialsForPort(name, credentials);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(settingsHome_.isValid());
        qputenv("XDG_CONFIG_HOME", settingsHome_.path().toUtf8());
        if (TestCertificates::openssl().isEmpty())
            QSKIP("openssl is not installed (bash scripts/deps.sh --test installs it)");
        if (vantrel::testing::DeviceServer::program().isEmpty())
            QSKIP("ser2net is not installed (bash scripts/deps.sh --test installs it)");
        certificates_ = std::make_unique<TestCertificates>();
        QString why;
        QVERIFY2(certificates_->make(&why), qPrintable(why));
    }

    void windowReadsThroughTls()
    {
        ReaderBench bench;
        START_READER_BENCH(bench);
        TlsDeviceServer server;
        QString why;
        QVERIFY2(server.start(bench.path(), *certificates_, &why), qPrintable(why));
        const QString name = server.name("rfc2217+tls://", TlsDeviceServer::TlsRfc2217ClientAuth);
        trustForPort(name, true);
        auto settings = bench.sim.settings();
        settings["ZNOC"] = "Gone\\r\\n";
        bench.sim.setSettings(settings);
        bench.portBox()->setEditText(name);
        bench.window->readSettingsFromReader();
        QCOMPARE(bench.prompts->messages, QStringList{QString::fromUtf8("Настройки прочитаны.")});
        QCOMPARE(bench.get<QLineEdit>("noCardField")->text(), QStringLiteral("Gone\\r\\n"));
        QCOMPARE(QByteArray::fromStdString(bench.sim.receivedBytes()), QByteArray("ZGET\r"));
        // The port list of a window started later offers the name again.
        vantrel::MainWindow later(std::make_unique<vantrel::testing::RecordedPrompts>(),
                                  [] { return QStringList{QStringLiteral("ttyS0")}; });
        later.searchPorts();
        auto* ports = later.findChild<QComboBox*>(QStringLiteral("portField"));
        QVERIFY(ports->count() >= 2);
        QCOMPARE(ports->itemText(1), name);
    }

    // The check view shows the reader's bytes, 0xFF among them, through raw TLS.
    void checkViewListensThroughTls()
    {
        ReaderBench bench;
        START_READER_BENCH(bench);
        TlsDeviceServer server;
        QString why;
        QVERIFY2(server.start(bench.path(), *certificates_, &why), qPrintable(why));
        const QString name = server.name("tls://", TlsDeviceServer::TlsRawClientAuth);
        trustForPort(name, true);
        bench.portBox()->setEditText(name);
        bench.get<QPushButton>("checkButton")->click();
        QVERIFY(bench.line().isOpen());
        bench.sim.send("12 \xFF 34\r\n");
        QTRY_COMPARE_WITH_TIMEOUT(bench.get<QPlainTextEdit>("checkOutput")->toPlainText(),
                                  QString::fromUtf8("12 я 34\n"), 10000);
    }

    // A TLS open listens for a server that speaks first: a first contact its own second,
    // since whatever answered the connect may be a forwarder; a later open to the same
    // address as long as twice the round trip its handshake measured.
    void laterOpenListensByTheMeasuredRoundTrip()
    {
        ReaderBench bench;
        START_READER_BENCH(bench);
        TlsDeviceServer server;
        QString why;
        QVERIFY2(server.start(bench.path(), *certificates_, &why), qPrintable(why));
        const QString name = server.name("rfc2217+tls://", TlsDeviceServer::TlsRfc2217);
        trustForPort(name, false);
        qint64 took[2] = {};
        for (qint64& open : took) {
            vantrel::NetworkPort port;
            port.setDeviceName(name);
            QElapsedTimer clock;
            // ser2net may still hold the connection just closed: "in use" for a moment.
            for (int attempt = 0;; ++attempt) {
                clock.start();
                if (QCoro::waitFor(port.openAsync()))
                    break;
                QVERIFY2(port.openFailure().cause ==
                                 vantrel::PortOpenFailure::Cause::InUseByOtherClient &&
                             attempt < 20,
                         qPrintable(QString::number(int(port.openFailure().cause))));
            }
            open = clock.elapsed();
            port.closeInBackground();
        }
        QVERIFY2(took[0] >= 1000, qPrintable(QString::number(took[0])));
        QVERIFY2(took[1] < took[0] - 500,
                 qPrintable(QStringLiteral("%1 ms, then %2 ms").arg(took[0]).arg(took[1])));
    }

    // A server whose certificate nobody given vouches for: the window names it with its
    // fingerprint and how to trust it, and the reader gets nothing.
    void windowRefusesAnUntrustedServer()
    {
        ReaderBench bench;
        START_READER_BENCH(bench);
        TlsDeviceServer server;
        QString why;
        QVERIFY2(server.start(bench.path(), *certificates_, &why), qPrintable(why));
        const QString name = server.name("tls://", TlsDeviceServer::TlsRaw);
        vantrel::setTlsCredentialsForPort(name, vantrel::TlsCredentials{});
        bench.portBox()->setEditText(name);
        bench.window->readSettingsFromReader();
        const QString fingerprint = certificates_->serverPin().mid(7);
        QCOMPARE(
            bench.prompts->messages,
            QStringList{QString::fromUtf8(
                            "Ошибка открытия %1\n127.0.0.1:%2: сертификат сервера не заверен "
                            "доверенным (субъект «localhost», издатель «Riverside test CA», "
                            "отпечаток SHA-256 %3). Если владелец сервера подтверждает этот "
                            "отпечаток, задайте у сервера в файле объекта ca (сертификат УЦ или "
                            "самого сервера) или pin = \"sha256:%3\".")
                            .arg(name)
                            .arg(server.port(TlsDeviceServer::TlsRaw))
                            .arg(fingerprint)});
        QCOMPARE(QByteArray::fromStdString(bench.sim.receivedBytes()), QByteArray());
    }
};

QTEST_MAIN(TlsDeviceServerTest)
#include "tls_device_server_test.moc"
