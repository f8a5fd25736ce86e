// The window against a simulated reader served by a real serial device server (ser2net)
// on loopback, raw ("tcp://") and RFC 2217 ("rfc2217://"), directly and through a
// forwarder that delays every chunk: the reader sees the same bytes as on a serial port,
// a firmware image arrives whole, and every way the server can refuse or drop us is
// named.
#include "app/window_messages.h"
#include "common/bytes.h"
#include "common/delay_forwarder.h"
#include "common/device_server.h"
#include "common/device_server_routes.h"
#include "common/rom_builder.h"
#include "core/config_commands.h"
#include "support/reader_bench.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using vantrel::testing::addRouteRows;
using vantrel::testing::countField;
using vantrel::testing::DelayForwarder;
using vantrel::testing::DeviceServer;
using vantrel::testing::ReaderBench;
using vantrel::testing::Route;
using vantrel::testing::routeTo;
using vantrel::testing::toBytes;

namespace {

constexpr int kBlock = 262;

// An image with every byte the framing or the telnet layer must carry untouched: SLIP's
// END and ESC, telnet's IAC, and a whole RFC 2217 SET-BAUDRATE command (19200 baud) as
// data, spread over the blocks and across a block boundary.
QByteArray trickyPayload(int size)
{
    QByteArray p = vantrel::testing::patternedPayload(size, 7, 3, 256);
    const QByteArray baud = QByteArray::fromHex("FFFA2C0100004B00FFF0");
    for (int at : {10, kBlock - 4, 2 * kBlock + 100})
        if (at + baud.size() <= size)
            p.replace(at, baud.size(), baud);
    p[0] = char(0xFF);
    p[1] = char(0xC0);
    p[2] = char(0xDB);
    return p;
}

// A loopback listener that never accepts, its queue filled by connections of its own.
struct SilentListener
{
    int fd = -1;
    quint16 port = 0;
    std::vector<std::unique_ptr<QTcpSocket>> fillers;

    bool start()
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(fd, 0) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return false;
        port = ntohs(address.sin_port);
        // The queue of a listener with backlog 0 holds one connection; the next request
        // waits for an answer that never comes.
        for (int i = 0; i < 2; ++i) {
            fillers.push_back(std::make_unique<QTcpSocket>());
            fillers.back()->connectToHost(QHostAddress::LocalHost, port);
        }
        return fillers.front()->waitForConnected(5000);
    }
    ~SilentListener()
    {
        fillers.clear();
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

class DeviceServerTest : public QObject
{
    Q_OBJECT
    vantrel::testing::RomFolder roms_;
    QTemporaryDir settingsHome_;

    struct Setup
    {
        explicit Setup(readersim::Faults faults = {}) : bench(std::move(faults)) {}

        ReaderBench bench;
        DeviceServer server;
        std::unique_ptr<DelayForwarder> forwarder;

        QString portName(Route route) { return routeTo(server, route, forwarder); }
    };

    static void addRoutes() { addRouteRows(); }

private slots:
    void initTestCase()
    {
        // The window remembers network ports in the user's settings: not this user's.
        QVERIFY(settingsHome_.isValid());
        qputenv("XDG_CONFIG_HOME", settingsHome_.path().toUtf8());
    }

    void windowReads_data() { addRoutes(); }
    void windowReads()
    {
        QFETCH(Route, route);
        Setup s;
        START_READER_BENCH(s.bench);
        START_DEVICE_SERVER(s.server, s.bench.path());
        auto settings = s.bench.sim.settings();
        settings["ZNOC"] = "Gone\\r\\n";
        s.bench.sim.setSettings(settings);
        const QString name = s.portName(route);
        s.bench.portBox()->setEditText(name);
        s.bench.window->readSettingsFromReader();
        QCOMPARE(s.bench.prompts->messages, QStringList{QString::fromUtf8("Настройки прочитаны.")});
        QCOMPARE(s.bench.get<QLineEdit>("noCardField")->text(), QStringLiteral("Gone\\r\\n"));
        // The reader got the read command and nothing of the telnet layer.
        QCOMPARE(QByteArray::fromStdString(s.bench.sim.receivedBytes()), QByteArray("ZGET\r"));
        // The port list of a window started later offers the name again, after the
        // serial ports.
        vantrel::MainWindow later(std::make_unique<vantrel::testing::RecordedPrompts>(),
                                  [] { return QStringList{QStringLiteral("ttyS0")}; });
        later.searchPorts();
        auto* ports = later.findChild<QComboBox*>(QStringLiteral("portField"));
        QVERIFY(ports->count() >= 2);
        QCOMPARE(ports->itemText(0), QStringLiteral("ttyS0"));
        QCOMPARE(ports->itemText(1), name);
        QCOMPARE(ports->currentText(), QString());
    }

    void firmwareArrivesWhole_data() { addRoutes(); }
    void firmwareArrivesWhole()
    {
        QFETCH(Route, route);
        Setup s;
        START_READER_BENCH(s.bench);
        START_DEVICE_SERVER(s.server, s.bench.path());
        const int size = 3 * kBlock + 10;
        const QByteArray body = trickyPayload(size);
        const QByteArray count = countField(quint32(size + 4));
        s.bench.prompts->fileToOpen = roms_.write(body + count);
        s.bench.portBox()->setEditText(s.portName(route));
        s.bench.window->updateFirmware();
        QCOMPARE(s.bench.prompts->messages, QStringList{QString::fromUtf8("Прошивка загружена.")});
        QCOMPARE(toBytes(s.bench.sim.bootImage()), body + count);
        QCOMPARE(s.bench.sim.blocksReceived(), 4);
        // With the round trip in the greeting's wait, no greeting is repeated for the delay.
        QCOMPARE(s.bench.sim.greetingsReceived(), 1);
    }

    // A telnet port named as raw TCP: refused before a byte reaches the reader, with the
    // name to use instead.
    void telnetPortNamedRaw()
    {
        Setup s;
        START_READER_BENCH(s.bench);
        START_DEVICE_SERVER(s.server, s.bench.path());
        const QString name = QStringLiteral("tcp://127.0.0.1:%1").arg(s.server.rfc2217Port);
        s.bench.portBox()->setEditText(name);
        s.bench.window->readSettingsFromReader();
        QCOMPARE(
            s.bench.prompts->messages,
            QStringList{QString::fromUtf8(
                            "Ошибка открытия %1\n127.0.0.1:%2: это порт telnet (RFC 2217), а не "
                            "простой TCP: укажите его как rfc2217://127.0.0.1:%2.")
                            .arg(name)
                            .arg(s.server.rfc2217Port)});
        QCOMPARE(QByteArray::fromStdString(s.bench.sim.receivedBytes()), QByteArray());
    }

    // Behind 200 ms of delay the telnet server's negotiation may come only amid the first
    // reply: the window then says that the line was lost, and under it the name to use, as
    // the open says it when the negotiation comes in time.
    void telnetPortNamedRawBehindDelay()
    {
        Setup s;
        START_READER_BENCH(s.bench);
        START_DEVICE_SERVER(s.server, s.bench.path());
        DelayForwarder forwarder(s.server.rfc2217Port, std::chrono::milliseconds{200});
        const QString name = forwarder.rawName();
        s.bench.portBox()->setEditText(name);
        s.bench.window->readSettingsFromReader();
        QCOMPARE(s.bench.prompts->messages.size(), 1);
        const QString said = s.bench.prompts->messages.front();
        const QString advice =
            QString::fromUtf8("127.0.0.1:%1: это порт telnet (RFC 2217), а не "
                              "простой TCP: укажите его как rfc2217://127.0.0.1:%1.")
                .arg(forwarder.port());
        QVERIFY2(said == QString::fromUtf8("Ошибка открытия %1\n").arg(name) + advice ||
                     said == QString::fromUtf8("Связь с портом %1 потеряна.\n").arg(name) + advice,
                 qPrintable(said));
    }

    void openFailures_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("secondLine");
        QTest::newRow("second client, tcp")
            << "busy raw"
            << QString::fromUtf8(
                   "127.0.0.1:{port}: порт занят другим клиентом сервера портов (сервер "
                   "ответил «Port already in use»): закройте другое подключение и повторите.");
        QTest::newRow("second client, rfc2217")
            << "busy rfc2217"
            << QString::fromUtf8(
                   "127.0.0.1:{port}: порт занят другим клиентом сервера портов (сервер "
                   "ответил «Port already in use»): закройте другое подключение и повторите.");
        QTest::newRow("nothing listens")
            << "refused"
            << QString::fromUtf8(
                   "127.0.0.1:{port}: в соединении отказано (Connection refused): проверьте "
                   "номер порта и настройку сервера портов.");
        QTest::newRow("no such host")
            << "unknown host"
            << QString::fromUtf8("no-such-host.invalid:{port}: узел не найден (Host not found): "
                                 "проверьте имя сервера портов.");
        QTest::newRow("no answer")
            << "silent"
            << QString::fromUtf8("127.0.0.1:{port}: нет ответа за 3 с: проверьте адрес, сеть и "
                                 "питание сервера портов.");
        QTest::newRow("no port number")
            << "bad name" << QString::fromUtf8("Не указан номер порта: tcp://УЗЕЛ:ПОРТ.");
    }
    void openFailures()
    {
        QFETCH(QString, kind);
        QFETCH(QString, secondLine);
        Setup s;
        START_READER_BENCH(s.bench);
        START_DEVICE_SERVER(s.server, s.bench.path());
        QTcpSocket firstClient;
        std::unique_ptr<SilentListener> silent;
        quint16 port = 0;
        QString name;
        if (kind.startsWith(QLatin1String("busy"))) {
            port = kind == QLatin1String("busy raw") ? s.server.rawPort : s.server.rfc2217Port;
            firstClient.connectToHost(QHostAddress::LocalHost, port);
            QVERIFY(firstClient.waitForConnected(5000));
            // The server holds the device once it has taken the client's first bytes.
            firstClient.write("ZGET\r");
            QTRY_VERIFY_WITH_TIMEOUT(!s.bench.sim.receivedBytes().empty(), 10000);
            name = (kind == QLatin1String("busy raw") ? QStringLiteral("tcp://127.0.0.1:%1")
                                                      : QStringLiteral("rfc2217://127.0.0.1:%1"))
                       .arg(port);
        } else if (kind == QLatin1String("refused")) {
            port = vantrel::testing::freeLoopbackPort();
            name = QStringLiteral("tcp://127.0.0.1:%1").arg(port);
        } else if (kind == QLatin1String("silent")) {
            // A listener whose queue is full: the kernel drops further connection requests
            // unanswered, as a host that is switched off behind a router does.
            silent.reset(new SilentListener);
            QVERIFY(silent->start());
            port = silent->port;
            name = QStringLiteral("rfc2217://127.0.0.1:%1").arg(port);
        } else if (kind == QLatin1String("unknown host")) {
            port = 7001;
            name = QStringLiteral("rfc2217://no-such-host.invalid:7001");
        } else {
            name = QStringLiteral("tcp://127.0.0.1");
        }
        s.bench.sim.clearRecord();
        s.bench.portBox()->setEditText(name);
        s.bench.window->readSettingsFromReader();
        QCOMPARE(s.bench.prompts->messages,
                 QStringList{
                     QString::fromUtf8("Ошибка открытия ") + name + QLatin1Char('\n') +
                     QString(secondLine).replace(QLatin1String("{port}"), QString::number(port))});
        QCOMPARE(QByteArray::fromStdString(s.bench.sim.receivedBytes()), QByteArray());
    }

    // The check view shows the reader's bytes, a 0xFF among them, and nothing of the
    // telnet layer; a server that goes away is said as a serial port that vanishes.
    void checkViewListens_data() { addRoutes(); }
    void checkViewListens()
    {
        QFETCH(Route, route);
        Setup s;
        START_READER_BENCH(s.bench);
        START_DEVICE_SERVER(s.server, s.bench.path());
        const QString name = s.portName(route);
        s.bench.portBox()->setEditText(name);
        s.bench.get<QPushButton>("checkButton")->click();
        QVERIFY(s.bench.line().isOpen());
        auto* memo = s.bench.get<QPlainTextEdit>("checkOutput");
        s.bench.sim.send("12 \xFF 34\r\n");
        QTRY_COMPARE_WITH_TIMEOUT(memo->toPlainText(), QString::fromUtf8("12 я 34\n"), 10000);
        s.server.kill();
        QTRY_COMPARE_WITH_TIMEOUT(s.bench.prompts->messages,
                                  QStringList{vantrel::app::portLostText(name)}, 10000);
        QVERIFY(!s.bench.line().isOpen());
    }

    // The server dies in the middle of an upload: the transfer ends when the connection
    // does, as when a serial port vanishes, without sitting out the block's 2000 ms.
    void serverKilledDuringUpload_data()
    {
        QTest::addColumn<Route>("route");
        QTest::newRow("tcp") << Route::Raw;
        QTest::newRow("rfc2217") << Route::Rfc2217;
    }
    void serverKilledDuringUpload()
    {
        QFETCH(Route, route);
        readersim::Faults faults;
        faults.paceAtWireTime = true;
        Setup s(faults);
        START_READER_BENCH(s.bench);
        START_DEVICE_SERVER(s.server, s.bench.path());
        s.bench.prompts->fileToOpen =
            roms_.write(trickyPayload(12 * kBlock) + countField(12 * kBlock + 4));
        s.bench.portBox()->setEditText(s.portName(route));
        QElapsedTimer sinceKill;
        QProgressBar* bar = s.bench.get<QProgressBar>("firmwareProgressBar");
        connect(bar, &QProgressBar::valueChanged, this, [&](int value) {
            if (value == 2 && !sinceKill.isValid()) {
                s.server.kill();
                sinceKill.start();
            }
        });
        qint64 lostAfter = -1;
        s.bench.prompts->atMessage = [&] {
            lostAfter = sinceKill.isValid() ? sinceKill.elapsed() : -1;
        };
        s.bench.window->updateFirmware();
        QCOMPARE(s.bench.prompts->messages.size(), 1);
        QVERIFY2(s.bench.prompts->messages.front().startsWith(
                     QString::fromUtf8("Связь с устройством потеряна на блоке ")),
                 qPrintable(s.bench.prompts->messages.front()));
        QVERIFY(lostAfter >= 0);
        QVERIFY2(lostAfter < 2000,
                 qPrintable(QStringLiteral("the loss took %1 ms to show").arg(lostAfter)));
        QVERIFY(!s.bench.line().isOpen());
    }
};

QTEST_MAIN(DeviceServerTest)
#include "device_server_test.moc"
