// vantrel-cli against a simulated reader behind a real ser2net serving TLS, with
// certificates made here by openssl: read, write with verify and a firmware update
// through tls:// and rfc2217+tls:// (client certificates and 100 ms of delay each way on
// one), every refusal with its words and nothing reaching the reader, and a capture of
// the loopback that holds none of the commands' texts.
#include "cli/support/cli_process.h"
#include "common/delay_forwarder.h"
#include "common/rom_builder.h"
#include "common/tls_device_server.h"
#include "reader_sim.h"

#include <QtTest>

#include <memory>

#include <unistd.h>

using vantrel::testing::CliRun;
using vantrel::testing::countField;
using vantrel::testing::DelayForwarder;
using vantrel::testing::runCli;
using vantrel::testing::TestCertificates;
using vantrel::testing::TlsDeviceServer;

namespace {

constexpr int kBlock = 262;

// Made once for the whole test: openssl's keys take a while on a loaded machine.
TestCertificates* g_certificates = nullptr;

struct TlsServed
{
    readersim::ReaderSim sim;
    const TestCertificates& certificates = *g_certificates;
    TlsDeviceServer server;
    std::unique_ptr<DelayForwarder> forwarder;

    QStringList trustServer() const { return {"--ca", certificates.path("ca.crt")}; }
    QStringList clientCertificate(const char* name = "client") const
    {
        return {"--cert", certificates.path(QString::fromLatin1(name) + ".crt"), "--key",
                certificates.path(QString::fromLatin1(name) + ".key")};
    }
};

#define START_TLS_SERVED(served)                                                                   \
    do {                                                                                           \
        if (vantrel::testing::DeviceServer::program().isEmpty())                                   \
            QSKIP("ser2net is not installed (bash scripts/deps.sh --test installs it)");           \
        if (!g_certificates)                                                                       \
            QSKIP("openssl is not installed (bash scripts/deps.sh --test installs it)");           \
        QString why_;                                                                              \
        std::string error_;                                                                        \
        if (!(served).sim.start(&error_))                                                          \
            QSKIP(qPrintable(QStringLiteral("no pseudo-terminal: ") +                              \
                             QString::fromStdString(error_)));                                     \
        QVERIFY2((served).server.start(QString::fromStdString((served).sim.portPath()),            \
                                       (served).certificates, &why_),                              \
                 qPrintable(why_));                                                                \
    } while (false)

QByteArray toBytes(const std::vector<std::uint8_t>& v)
{
    return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size()));
}

enum class Route { Tls, Rfc2217Tls, Rfc2217TlsDelayedClientAuth };

// The port's name and the options that reach it: tls:// asks for a client certificate;
// rfc2217+tls:// is checked against the site's CA; through 100 ms each way the server is
// pinned and asks for a client certificate as well.
QStringList routeArguments(TlsServed& served, Route route)
{
    switch (route) {
    case Route::Tls:
        return QStringList{served.server.name("tls://", TlsDeviceServer::TlsRawClientAuth)} +
               served.trustServer() + served.clientCertificate();
    case Route::Rfc2217Tls:
        return QStringList{served.server.name("rfc2217+tls://", TlsDeviceServer::TlsRfc2217)} +
               served.trustServer();
    case Route::Rfc2217TlsDelayedClientAuth:
        served.forwarder = std::make_unique<DelayForwarder>(
            served.server.port(TlsDeviceServer::TlsRfc2217ClientAuth),
            std::chrono::milliseconds{100});
        return QStringList{
                   QStringLiteral("rfc2217+tls://127.0.0.1:%1").arg(served.forwarder->port()),
                   "--pin", served.certificates.serverPin()} +
               served.clientCertificate();
    }
    return {};
}

// A capture of the loopback by tcpdump, from the moment it listens until stop().
class Capture
{
public:
    static QString program()
    {
        return QStandardPaths::findExecutable(
            QStringLiteral("tcpdump"), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
    }
    bool start(quint16 port, QString* why)
    {
        process_.setProcessChannelMode(QProcess::MergedChannels);
        // As root, tcpdump would hand the file over to its own user, who may not write in
        // a folder of ours.
        process_.start(program(), {QStringLiteral("-Z"), QStringLiteral("root"),
                                   QStringLiteral("-i"), QStringLiteral("lo"), QStringLiteral("-U"),
                                   QStringLiteral("--immediate-mode"), QStringLiteral("-w"),
                                   dir_.filePath(QStringLiteral("lo.pcap")),
                                   QStringLiteral("tcp port %1").arg(port)});
        // tcpdump says "listening on lo" once it captures.
        QByteArray said;
        while (!said.contains("listening on")) {
            if (!process_.waitForReadyRead(20000)) {
                *why = QStringLiteral("tcpdump does not start: ") + QString::fromLocal8Bit(said) +
                       process_.errorString();
                return false;
            }
            said += process_.readAll();
        }
        said_ = QString::fromLocal8Bit(said);
        return true;
    }
    QByteArray stop()
    {
        process_.terminate();
        process_.waitForFinished(20000);
        said_ += QString::fromLocal8Bit(process_.readAll());
        QFile file(dir_.filePath(QStringLiteral("lo.pcap")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // What tcpdump said.
    QString said() const { return said_; }

private:
    QTemporaryDir dir_;
    QProcess process_;
    QString said_;
};

} // namespace

Q_DECLARE_METATYPE(Route)
Q_DECLARE_METATYPE(TlsDeviceServer::Port)

class CliTlsDeviceServerTest : public QObject
{
    Q_OBJECT
    vantrel::testing::RomFolder roms_;

    static void addRoutes()
    {
        QTest::addColumn<Route>("route");
        QTest::newRow("tls, client certificate") << Route::Tls;
        QTest::newRow("rfc2217+tls") << Route::Rfc2217Tls;
        QTest::newRow("rfc2217+tls, 100 ms each way, pinned, client certificate")
            << Route::Rfc2217TlsDelayedClientAuth;
    }

    std::unique_ptr<TestCertificates> certificates_;

private slots:
    void initTestCase()
    {
        if (TestCertificates::openssl().isEmpty())
            return;
        certificates_ = std::make_unique<TestCertificates>();
        QString why;
        QVERIFY2(certificates_->make(&why), qPrintable(why));
        g_certificates = certificates_.get();
    }

    void readsAndWritesWithVerify_data() { addRoutes(); }
    void readsAndWritesWithVerify()
    {
        QFETCH(Route, route);
        TlsServed served;
        START_TLS_SERVED(served);
        const QStringList port = routeArguments(served, route);
        const CliRun read = runCli(QStringList{"read", "--json"} + port);
        QVERIFY2(read.exitCode == 0, read.err.constData());
        QVERIFY(read.out.contains("\"wiegand\":26"));

        served.sim.clearRecord();
        const CliRun write = runCli(
            QStringList{"write", "--wiegand", "58", "--no-card", "Bye\\r\\n", "--verify"} + port);
        QVERIFY2(write.exitCode == 0, write.err.constData());
        QCOMPARE(QString::fromUtf8(write.out).trimmed(),
                 port.front() + QStringLiteral(": written, stored and verified"));
        QCOMPARE(served.sim.storedSettings().at("ZWGD"), std::string("58"));
        QCOMPARE(served.sim.storedSettings().at("ZNOC"), std::string("Bye\\r\\n"));
        // The reader saw commands only, each ending in its CR: no byte of TLS or telnet.
        for (const std::string& command : served.sim.commands())
            QVERIFY2(command.size() >= 5 && command[0] == 'Z' && command.back() == '\r',
                     command.c_str());
    }

    // An image holding SLIP's END and ESC, telnet's IAC and a whole SET-BAUDRATE command
    // arrives whole through TLS.
    void flashesATrickyImage_data() { addRoutes(); }
    void flashesATrickyImage()
    {
        QFETCH(Route, route);
        TlsServed served;
        START_TLS_SERVED(served);
        QByteArray body = vantrel::testing::patternedPayload(2 * kBlock + 30, 5, 1, 256);
        body.replace(kBlock - 3, 10, QByteArray::fromHex("FFFA2C0100004B00FFF0"));
        body.replace(20, 3, QByteArray::fromHex("FFC0DB"));
        const QByteArray count = countField(quint32(body.size() + 4));
        const QString rom = roms_.write(body + count);
        const QStringList port = routeArguments(served, route);
        const CliRun run = runCli(QStringList{"flash"} + port + QStringList{rom});
        QVERIFY2(run.exitCode == 0, run.err.constData());
        QCOMPARE(QString::fromUtf8(run.out).trimmed(),
                 port.front() + QStringLiteral(": firmware loaded (3 blocks)"));
        QCOMPARE(toBytes(served.sim.bootImage()), body + count);
    }

    // Every way a connection is refused: the words (the port, what is wrong, what to do)
    // and not one byte at the reader. {fp} is the server certificate's fingerprint,
    // {dir} the certificates' folder. A certificate is judged on this side whatever the
    // server: one refused on each path here, every other reason (another CA, a pin, the
    // host's name, the dates, an untrusted chain) in
    // tests/cli/certificate_refusal_texts_test.cpp.
    void refusals_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<TlsDeviceServer::Port>("port");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("line");
        using S = TlsDeviceServer;
        const QStringList ca{"--ca", "{dir}/ca.crt"};
        const QString open = QStringLiteral("{name}: cannot open the port: 127.0.0.1:{port}: ");
        QTest::newRow("untrusted (system store)")
            << "tls://" << S::TlsRaw << QStringList{} << 1
            << open + "the server's certificate is not trusted (subject \"localhost\", issuer "
                      "\"Riverside test CA\", "
                      "SHA-256 {fp}): if the server's owner confirms this fingerprint, trust it "
                      "with --ca FILE (the "
                      "CA's certificate, or the server's own) or --pin sha256:{fp}";
        QTest::newRow("not yet valid") << "rfc2217+tls://" << S::NotYetValid << ca << 1
                                       << open + "the server's certificate is valid only from "
                                                 "2090-01-01 00:00 UTC: check this computer's "
                                                 "clock (or the server's certificate)";
        for (const auto& [scheme, port] : {std::pair{"tls://", S::TlsRawClientAuth},
                                           std::pair{"rfc2217+tls://", S::TlsRfc2217ClientAuth}}) {
            // ser2net closes without an alert: it never says that it asked for a
            // certificate, so the words only suppose it.
            QTest::addRow("%sclient certificate asked, none given", scheme)
                << scheme << port << ca << 1
                << open + "the device server closed the connection right after TLS began, "
                          "without saying why: if it wants a client certificate, give --cert "
                          "FILE --key FILE";
            QTest::addRow("%sclient certificate refused", scheme)
                << scheme << port
                << ca + QStringList{"--cert", "{dir}/stranger.crt", "--key", "{dir}/stranger.key"}
                << 1
                << open + "the device server closed the connection right after TLS began, "
                          "without saying why: if it refused the client certificate, have it "
                          "allowed on the server (ser2net: its authdir's allowed_certs)";
        }
        QTest::newRow("a telnet port named tls://")
            << "tls://" << S::PlainRfc2217 << ca << 1
            << open + "the port speaks no TLS (a plain port): name it tcp:// or rfc2217://";
        QTest::newRow("a telnet port named rfc2217+tls://")
            << "rfc2217+tls://" << S::PlainRfc2217 << ca << 1
            << open + "the port speaks no TLS (a plain port): name it tcp:// or rfc2217://";
        // A plain name is never probed with a TLS hello: behind a raw or telnet port, that
        // would reach the reader.
        QTest::newRow("a TLS port named rfc2217://")
            << "rfc2217://" << S::TlsRfc2217 << QStringList{} << 1
            << open + "the device server closed the connection without a word; a TLS port is "
                      "named rfc2217+tls://127.0.0.1:{port}";
        QTest::newRow("a TLS port named tcp://")
            << "tcp://" << S::TlsRaw << QStringList{} << 1
            << "{name}: ZGET: the port went away (the device server closed the connection "
               "without a word; a TLS port is named tls://127.0.0.1:{port})";
        QTest::newRow("chain of 2.3 MB")
            << "tls://" << S::HugeChain << ca << 1
            << open + "TLS failed: Error during SSL handshake: error:0A000098:SSL "
                      "routines::excessive message size";
        QTest::newRow("telnet inside TLS named tls://")
            << "tls://" << S::TlsRfc2217 << ca << 1
            << open + "a telnet (RFC 2217) port inside TLS, not raw: name it "
                      "rfc2217+tls://127.0.0.1:{port}";
        QTest::newRow("key that others may read")
            << "tls://" << S::TlsRawClientAuth
            << ca + QStringList{"--cert", "{dir}/client.crt", "--key", "{dir}/open.key"} << 2
            << "vantrel-cli read: {dir}/open.key: the private key may be read by others (mode "
               "0644); it is not used "
               "until it is its owner's alone: chmod 600 {dir}/open.key\nTry 'vantrel-cli read "
               "--help'.";
        // Run without a terminal and with no passphrase file: nothing can open these.
        const QString noPassphrase =
            QStringLiteral("the private key has a passphrase, and there is no terminal to ask "
                           "for it: name a file whose first line is the passphrase (chmod 600) "
                           "with --key-passphrase-file FILE or VANTREL_KEY_PASSPHRASE_FILE=FILE"
                           "\nTry 'vantrel-cli read --help'.");
        QTest::newRow("key with a passphrase")
            << "tls://" << S::TlsRawClientAuth
            << ca + QStringList{"--cert", "{dir}/client.crt", "--key", "{dir}/locked.key"} << 2
            << "vantrel-cli read: {dir}/locked.key: " + noPassphrase;
        QTest::newRow("key with a passphrase, no space in its header")
            << "tls://" << S::TlsRawClientAuth
            << ca + QStringList{"--cert", "{dir}/client.crt", "--key", "{dir}/nospace.key"} << 2
            << "vantrel-cli read: {dir}/nospace.key: " + noPassphrase;
        QTest::newRow("key of another certificate")
            << "tls://" << S::TlsRawClientAuth
            << ca + QStringList{"--cert", "{dir}/client.crt", "--key", "{dir}/stranger.key"} << 1
            << open + "{dir}/stranger.key is not the private key of the client certificate given "
                      "with --cert";
        QTest::newRow("malformed pin")
            << "tls://" << S::TlsRaw << QStringList{"--pin", "AB:CD"} << 2
            << "vantrel-cli read: --pin AB:CD: a pin is sha256: and the certificate's 64 "
               "hexadecimal digits (openssl "
               "x509 -noout -fingerprint -sha256 -in FILE prints them)\nTry 'vantrel-cli read "
               "--help'.";
    }
    void refusals()
    {
        QFETCH(QString, scheme);
        QFETCH(TlsDeviceServer::Port, port);
        QFETCH(QStringList, options);
        QFETCH(int, exitCode);
        QFETCH(QString, line);
        TlsServed served;
        START_TLS_SERVED(served);
        const QString dir = QFileInfo(served.certificates.path("ca.crt")).absolutePath();
        const QString pin = served.certificates.serverPin();
        const auto fill = [&](QString text) {
            return text.replace(QLatin1String("{dir}"), dir)
                .replace(QLatin1String("{fp}"), pin.mid(7))
                .replace(QLatin1String("{port}"), QString::number(served.server.port(port)))
                .replace(QLatin1String("{name}"), served.server.name(qPrintable(scheme), port));
        };
        for (QString& option : options)
            option = fill(option);
        const CliRun run =
            runCli(QStringList{"read", served.server.name(qPrintable(scheme), port)} + options);
        QCOMPARE(QString::fromUtf8(run.err).trimmed(), fill(line));
        QCOMPARE(run.exitCode, exitCode);
        QCOMPARE(QByteArray::fromStdString(served.sim.receivedBytes()), QByteArray());
    }

    // A site file gives its server's CA and client certificate to the doors behind it:
    // they need nothing on the command line, and the site's settings win over the
    // command line's for them. Without them, the door's server is not trusted.
    void siteServerCredentials_data()
    {
        QTest::addColumn<bool>("credentialsInSite");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("from the site alone") << true << QStringList{} << 0;
        QTest::newRow("the site's over another CA given")
            << true << QStringList{"--ca", "{other-ca}"} << 0;
        QTest::newRow("none in the site") << false << QStringList{} << 1;
    }
    void siteServerCredentials()
    {
        QFETCH(bool, credentialsInSite);
        QFETCH(QStringList, options);
        QFETCH(int, exitCode);
        TlsServed served;
        START_TLS_SERVED(served);
        QTemporaryDir siteDir;
        QVERIFY(siteDir.isValid());
        QFile settings(siteDir.filePath("lobby.json"));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write("{\"wiegand\": 26}\n");
        settings.close();
        const auto& c = served.certificates;
        QString credentials;
        if (credentialsInSite)
            credentials = QStringLiteral("ca = \"%1\"\ncert = \"%2\"\nkey = \"%3\"\n")
                              .arg(c.path("ca.crt"), c.path("client.crt"), c.path("client.key"));
        QFile site(siteDir.filePath("site.toml"));
        QVERIFY(site.open(QIODevice::WriteOnly));
        site.write(QStringLiteral("[servers.gw]\nhost = \"127.0.0.1\"\n%1\n"
                                  "[groups.lobby]\nsettings = \"lobby.json\"\n\n"
                                  "[doors]\neast = { port = \"tls://gw:%2\", group = \"lobby\" }\n")
                       .arg(credentials)
                       .arg(served.server.port(TlsDeviceServer::TlsRawClientAuth))
                       .toUtf8());
        site.close();
        for (QString& option : options)
            option.replace(QLatin1String("{other-ca}"), c.path("client.crt"));

        const CliRun run = runCli(QStringList{"read", "east", "--site", site.fileName()} + options);
        QVERIFY2(run.exitCode == exitCode, qPrintable(vantrel::testing::report(run)));
        if (exitCode == 0) {
            QVERIFY2(run.out.contains("Wiegand"), run.out.constData());
        } else {
            QVERIFY2(run.err.contains("not trusted"), run.err.constData());
            QCOMPARE(QByteArray::fromStdString(served.sim.receivedBytes()), QByteArray());
        }
    }

    // The technician's key encrypted opens the port that asks for their certificate, its
    // passphrase from --key-passphrase-file or VANTREL_KEY_PASSPHRASE_FILE, for --key and
    // for a site's server alike (as the guides' examples run read and apply).
    void encryptedClientKey_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("fromVariable");
        QTest::addColumn<bool>("inSite");
        QTest::newRow("PKCS #8, --key-passphrase-file") << "client-locked.key" << false << false;
        QTest::newRow("traditional, VANTREL_KEY_PASSPHRASE_FILE") << "nospace.key" << true << false;
        QTest::newRow("read, a site's server key, --key-passphrase-file")
            << "client-locked.key" << false << true;
        QTest::newRow("apply, a site's server key, VANTREL_KEY_PASSPHRASE_FILE")
            << "client-locked.key" << true << true;
    }
    void encryptedClientKey()
    {
        QFETCH(QString, key);
        QFETCH(bool, fromVariable);
        QFETCH(bool, inSite);
        TlsServed served;
        START_TLS_SERVED(served);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString passphraseFile = dir.filePath("tech.pass");
        QFile passphrase(passphraseFile);
        QVERIFY(passphrase.open(QIODevice::WriteOnly));
        passphrase.write(QByteArray(vantrel::testing::kKeyPassphrase) + "\n");
        passphrase.close();
        QVERIFY(QFile::setPermissions(passphraseFile, QFile::ReadOwner | QFile::WriteOwner));
        const auto& c = served.certificates;
        const quint16 port = served.server.port(TlsDeviceServer::TlsRawClientAuth);
        // apply finds the reader as its group wants it (Wiegand 26) and reads it only.
        const bool apply = inSite && fromVariable;
        QStringList arguments{apply ? "apply" : "read", "--json"};
        if (inSite) {
            QFile settings(dir.filePath("lobby.json"));
            QVERIFY(settings.open(QIODevice::WriteOnly));
            settings.write("{\"wiegand\": 26}\n");
            settings.close();
            QFile site(dir.filePath("site.toml"));
            QVERIFY(site.open(QIODevice::WriteOnly));
            site.write(QStringLiteral("[servers.gw]\nhost = \"127.0.0.1\"\nca = \"%1\"\n"
                                      "cert = \"%2\"\nkey = \"%3\"\n"
                                      "[groups.lobby]\nsettings = \"lobby.json\"\n[doors]\n"
                                      "east = { port = \"tls://gw:%4\", group = \"lobby\" }\n")
                           .arg(c.path("ca.crt"), c.path("client.crt"), c.path(key))
                           .arg(port)
                           .toUtf8());
            site.close();
            arguments << "east"
                      << "--site" << site.fileName();
        } else {
            arguments << served.server.name("tls://", TlsDeviceServer::TlsRawClientAuth)
                      << served.trustServer() << "--cert" << c.path("client.crt") << "--key"
                      << c.path(key);
        }
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (fromVariable)
            environment.insert("VANTREL_KEY_PASSPHRASE_FILE", passphraseFile);
        else
            arguments << "--key-passphrase-file" << passphraseFile;
        process.setProcessEnvironment(environment);
        vantrel::testing::startCli(process, arguments);
        const CliRun run = vantrel::testing::finishRun(process, vantrel::testing::kCliFinishMs);
        QVERIFY2(run.exitCode == 0, qPrintable(vantrel::testing::report(run)));
        QVERIFY2(run.out.contains(apply ? "\"door\":\"east\"" : "\"wiegand\":26"),
                 run.out.constData());
        QVERIFY(!served.sim.commands().empty());
    }

    // A plain raw port says nothing until spoken to, as a TLS server does: the TLS
    // client's hello is the one thing it can be told by. The hello reaches the reader (no
    // command of ours does) and no answer in TLS comes.
    void plainRawPortNamedTls()
    {
        TlsServed served;
        START_TLS_SERVED(served);
        const QString name = served.server.name("tls://", TlsDeviceServer::PlainRaw);
        // The program's own start and end, timed on a port where nothing listens.
        QElapsedTimer took;
        took.start();
        runCli({"read",
                QStringLiteral("tls://127.0.0.1:%1").arg(vantrel::testing::freeLoopbackPort()),
                "--ca", served.certificates.path("ca.crt")});
        const qint64 overhead = took.restart();
        const CliRun run = runCli({"read", name, "--ca", served.certificates.path("ca.crt")});
        // The hello's answer is awaited as long as the path allows (about 2.5 s on a first
        // contact, listening included), not the 3 s of the connect time-out beyond the
        // listening.
        const qint64 refusal = took.elapsed() - overhead;
        QVERIFY2(refusal < 3000, qPrintable(QStringLiteral("%1 ms").arg(refusal)));
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(
            QString::fromUtf8(run.err).trimmed(),
            name +
                QStringLiteral(
                    ": cannot open the port: 127.0.0.1:%1: the port speaks no TLS (a plain port): "
                    "name it tcp:// or rfc2217://")
                    .arg(served.server.port(TlsDeviceServer::PlainRaw)));
        // One TLS record, the hello, and nothing after it.
        const QByteArray received = QByteArray::fromStdString(served.sim.receivedBytes());
        QVERIFY2(received.startsWith(QByteArray::fromHex("160301")), received.toHex().constData());
        QCOMPARE(received.size(), 5 + (quint8(received[3]) << 8 | quint8(received[4])));
    }

    // A telnet server behind a path that answers the connect itself (a forwarder, an SSH
    // tunnel), named as a TLS port: its greeting comes one way later, and is waited for
    // before any hello is sent. The reader gets nothing.
    void telnetBehindAForwarder_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<int>("delay");
        QTest::newRow("tls://, 150 ms each way") << "tls://" << 150;
        QTest::newRow("tls://, 300 ms each way") << "tls://" << 300;
        QTest::newRow("rfc2217+tls://, 300 ms each way") << "rfc2217+tls://" << 300;
    }
    void telnetBehindAForwarder()
    {
        QFETCH(QString, scheme);
        QFETCH(int, delay);
        TlsServed served;
        START_TLS_SERVED(served);
        const DelayForwarder forwarder(served.server.port(TlsDeviceServer::PlainRfc2217),
                                       std::chrono::milliseconds{delay});
        const QString name = scheme + QStringLiteral("127.0.0.1:%1").arg(forwarder.port());
        const CliRun run = runCli({"read", name, "--ca", served.certificates.path("ca.crt")});
        QCOMPARE(QString::fromUtf8(run.err).trimmed(),
                 name + QStringLiteral(": cannot open the port: 127.0.0.1:%1: the port speaks no "
                                       "TLS (a plain port): name it tcp:// or rfc2217://")
                            .arg(forwarder.port()));
        QCOMPARE(run.exitCode, 1);
        // The forwarder holds each byte for the delay: once its connection to the server
        // has ended, whatever was sent has arrived.
        QTRY_VERIFY_WITH_TIMEOUT(forwarder.serverConnectionsEnded() >= 1, 10000);
        QCOMPARE(forwarder.bytesToServer(), qint64(0));
        QCOMPARE(QByteArray::fromStdString(served.sim.receivedBytes()), QByteArray());
    }

    // The pin a refusal offers for a chain nobody trusts opens the port.
    void offeredPinOpensAnUntrustedChain()
    {
        TlsServed served;
        START_TLS_SERVED(served);
        const QString name = served.server.name("tls://", TlsDeviceServer::UntrustedChain);
        const CliRun refused = runCli({"read", name});
        QCOMPARE(refused.exitCode, 1);
        const qsizetype at = refused.err.indexOf("--pin ");
        QVERIFY2(at >= 0, refused.err.constData());
        const QString pin = QString::fromUtf8(refused.err.mid(at + 6)).trimmed();
        const CliRun read = runCli({"read", name, "--pin", pin});
        QVERIFY2(read.exitCode == 0, qPrintable(vantrel::testing::report(read)));
    }

    // On the wire, a write through rfc2217+tls:// is TLS records only: none of the texts
    // of the commands the reader received can be found in a capture of the loopback. The
    // same write through plain rfc2217:// shows them, as the control.
    void captureHoldsNoCommandText_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<TlsDeviceServer::Port>("port");
        QTest::addColumn<bool>("inClear");
        QTest::newRow("rfc2217+tls") << "rfc2217+tls://" << TlsDeviceServer::TlsRfc2217 << false;
        QTest::newRow("rfc2217, the control")
            << "rfc2217://" << TlsDeviceServer::PlainRfc2217 << true;
    }
    void captureHoldsNoCommandText()
    {
        QFETCH(QString, scheme);
        QFETCH(TlsDeviceServer::Port, port);
        QFETCH(bool, inClear);
        if (Capture::program().isEmpty())
            QSKIP("tcpdump is not installed (bash scripts/deps.sh --test installs it)");
        if (::geteuid() != 0)
            QSKIP("capturing the loopback takes root");
        TlsServed served;
        START_TLS_SERVED(served);
        Capture capture;
        QString why;
        QVERIFY2(capture.start(served.server.port(port), &why), qPrintable(why));
        const QString name = served.server.name(qPrintable(scheme), port);
        const CliRun write =
            runCli({"write", name, "--ca", served.certificates.path("ca.crt"), "--wiegand", "58",
                    "--no-card", "Riverside gate 7\\r\\n", "--byte-order", "76543210", "--verify"});
        const QByteArray wire = capture.stop();
        QVERIFY2(write.exitCode == 0, write.err.constData());
        QVERIFY2(wire.size() > 2000,
                 qPrintable(QStringLiteral("the capture holds the connection (%1 bytes; %2)")
                                .arg(wire.size())
                                .arg(capture.said())));
        const std::vector<std::string> commands = served.sim.commands();
        QVERIFY(commands.size() >= 4);
        int seen = 0;
        for (const std::string& command : commands) {
            const QByteArray text = QByteArray::fromStdString(command).trimmed();
            seen += wire.contains(text) ? 1 : 0;
            if (!inClear)
                QVERIFY2(!wire.contains(text), text.constData());
        }
        if (inClear)
            QCOMPARE(seen, int(commands.size()));
        QCOMPARE(wire.contains("Riverside gate 7"), inClear);
    }
};

QTEST_MAIN(CliTlsDeviceServerTest)
#include "cli_tls_device_server_test.moc"
