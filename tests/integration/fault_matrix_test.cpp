// Every fault the line can bring, against every command that talks to the reader: reading,
// writing, the check view and the firmware update, on the simulated reader. Whatever the
// fault, the technician gets exactly one message, the port is let go (it opens again at
// once), nothing reaches the reader after the failure, no wait lasts longer than its
// timeout, and the window keeps responding throughout and afterwards.
//
// The matrix is printed at the end: row, message shown, port released, longest wait.
#include "common/rom_builder.h"
#include "support/reader_bench.h"

#include <QElapsedTimer>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSerialPort>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <map>

using namespace std::chrono_literals;
using Settings = std::map<std::string, std::string>;

Q_DECLARE_METATYPE(readersim::Faults)
Q_DECLARE_METATYPE(Settings)

namespace {

// Room for a loaded two-core machine (and the sanitizers) on top of a command's own
// timeout; still well below the next longer timeout a wrong wait would use.
constexpr qint64 kSlackMs = 1000;

constexpr int kBlock = 262;

// The wire texts and messages, restated.
const QString kPartly = QString::fromUtf8(
    "Считыватель получил настройки лишь частично, и они не сохранены в его памяти.");
const QString kNotStored =
    QString::fromUtf8("Настройки переданы считывателю, но не сохранены в его памяти.");
const QString kRead = QString::fromUtf8("Настройки прочитаны.");
// "%1" is the port's path.
const QString kReadFailed = QString::fromUtf8(
    "Ошибка чтения формата.\nСчитыватель на порту %1 не ответил за 5 с: проверьте, включено ли его "
    "питание, к этому ли порту он подключён и не занят ли порт другой программой.");
const QString kWritten = QString::fromUtf8("Успешно записано.");
const QString kUploaded = QString::fromUtf8("Прошивка загружена.");
const QString kNoBootLoader =
    QString::fromUtf8("Загрузчик не отвечает.\nЗагрузчик считывателя на порту %1 не ответил: "
                      "выключите и снова включите "
                      "питание считывателя, затем запустите загрузку прошивки снова.");
// "%2" is the block.
const QString kBlockNotAcknowledged =
    QString::fromUtf8("Блок %2 не подтверждён.\nСчитыватель на порту %1 ждёт прошивку в "
                      "загрузчике: проверьте его питание "
                      "и подключение и запустите загрузку прошивки снова.");
// "%1" is the port's path.
const QString kLost = QString::fromUtf8("Связь с портом %1 потеряна.");

// Each write command, as the window sends it for fresh settings, its own failure, and the
// setting's caption in the line that says what to check.
struct WriteStep
{
    const char* key;
    QByteArray command;
    QString failure;
    QString caption;
};
const WriteStep kWriteSteps[] = {
    {"ZFMT", "ZFMT%02X %02X %02X %02X %02X %02X %02X %02X\\r\\n\r", "Ошибка установки формата.",
     "«Строка формата, Default»"},
    {"ZARG", "ZARGb0 b1 b2 b3 b4 b5 b6 b7\r", "Ошибка установки аргументов.",
     "«Аргументы, Default»"},
    {"ZFME", "ZFME\r", "Ошибка установки формата.", "«Строка формата, Em Marine»"},
    {"ZARE", "ZARE\r", "Ошибка установки аргументов.", "«Аргументы, Em Marine»"},
    {"ZFMM", "ZFMM\r", "Ошибка установки формата.", "«Строка формата, Mifare»"},
    {"ZARM", "ZARM\r", "Ошибка установки аргументов.", "«Аргументы, Mifare»"},
    {"ZFMH", "ZFMH\r", "Ошибка установки формата.", "«Строка формата, HID»"},
    {"ZARH", "ZARH\r", "Ошибка установки аргументов.", "«Аргументы, HID»"},
    {"ZFMI", "ZFMI\r", "Ошибка установки формата.", "«Строка формата, iCode»"},
    {"ZARI", "ZARI\r", "Ошибка установки аргументов.", "«Аргументы, iCode»"},
    {"ZNOC", "ZNOCNo Card\\r\\n\r", "Ошибка установки NOC.", "«Карта убрана»"},
    {"ZWGD", "ZWGD26\r", "Ошибка установки Wiegand.", "«Wiegand»"},
    {"ZDIR", "ZDIR0\r", "Ошибка установки режима совместимости.", "«Режим совместимости»"},
    {"ZBOR", "ZBOR01234567\r", "Ошибка установки byteorder.", "«Порядок байт»"},
    {"ZSAV", "ZSAV\r", "Ошибка сохранения.", ""},
};

// "%1" is the port's path.
QString writeFailure(const WriteStep& step)
{
    const bool store = QByteArray(step.key) == "ZSAV";
    const QString check =
        store
            ? QString::fromUtf8(
                  "Считыватель на порту %1 не подтвердил сохранение настроек: проверьте его "
                  "питание и подключение и запишите настройки снова.")
            : QString::fromUtf8("Считыватель на порту %1 не подтвердил настройку ") + step.caption +
                  QString::fromUtf8(
                      ": проверьте его питание и подключение и запишите настройки снова.");
    return step.failure + QLatin1Char('\n') + check + QLatin1Char('\n') +
           (store ? kNotStored : kPartly);
}

// Watches a command from the test's side: when bytes reach the reader, how long the
// window went between them, and whether its event loop kept running.
class Watch : public QObject
{
public:
    explicit Watch(readersim::ReaderSim& sim) : sim_(sim)
    {
        ticker_.setInterval(10ms);
        connect(&ticker_, &QTimer::timeout, this, [this] { tick(); });
    }
    void start()
    {
        clock_.start();
        lastActivity_ = lastTick_ = 0;
        lastSize_ = sim_.receivedBytes().size();
        ticker_.start();
    }
    void stop()
    {
        tick();
        ticker_.stop();
    }
    // Called as the message is shown.
    void atMessage()
    {
        tick();
        longestWait = std::max(longestWait, clock_.elapsed() - lastActivity_);
        const auto commands = sim_.commands();
        lastCommand = commands.empty() ? QByteArray() : QByteArray::fromStdString(commands.back());
        receivedAtMessage = QByteArray::fromStdString(sim_.receivedBytes());
    }

    qint64 longestWait = 0;  // between two arrivals at the reader, or the last and the message
    qint64 longestStall = 0; // between two turns of the window's event loop
    QByteArray lastCommand;  // the last command the reader had taken at the message
    QByteArray receivedAtMessage;

private:
    void tick()
    {
        const qint64 now = clock_.elapsed();
        longestStall = std::max(longestStall, now - lastTick_);
        lastTick_ = now;
        const std::size_t size = sim_.receivedBytes().size();
        if (size != lastSize_) {
            longestWait = std::max(longestWait, now - lastActivity_);
            lastActivity_ = now;
            lastSize_ = size;
        }
    }

    readersim::ReaderSim& sim_;
    QTimer ticker_;
    QElapsedTimer clock_;
    qint64 lastActivity_ = 0;
    qint64 lastTick_ = 0;
    std::size_t lastSize_ = 0;
};

struct PrintedRow
{
    QString row, message, released;
    qint64 longestWait;
};
std::vector<PrintedRow> printed;

} // namespace

class FaultMatrixTest : public QObject
{
    Q_OBJECT
    vantrel::testing::RomFolder roms_;

private slots:
    void faults_data()
    {
        // operation: read, write, upload; "check ..." runs it from the check view, and
        // "check listen" is the view itself listening.
        QTest::addColumn<QString>("operation");
        QTest::addColumn<readersim::Faults>("faults");
        QTest::addColumn<Settings>("settings");
        QTest::addColumn<QString>("message"); // "%1": the port's path
        // The command the reader had taken last when the message came (its beginning;
        // empty: not looked at), and for uploads the blocks it had taken (-1: not looked at).
        QTest::addColumn<QByteArray>("lastCommand");
        QTest::addColumn<int>("blocks");
        QTest::addColumn<int>("timeoutMs"); // the longest wait the row's command may make
        QTest::addColumn<bool>("vanishes");

        const Settings fresh;
        auto silent = [](std::string key) {
            readersim::Faults f;
            f.silentKeys = {std::move(key)};
            return f;
        };
        auto bytewise = [] {
            readersim::Faults f;
            f.replyPieceSize = 1;
            f.pieceGap = 1ms;
            return f;
        };
        auto noise = [] {
            readersim::Faults f;
            f.bytesBeforeReply = std::string("\xFF\x00~#\x7F", 5);
            return f;
        };
        auto vanishOn = [](std::string key) {
            readersim::Faults f;
            f.vanishOnKey = std::move(key);
            return f;
        };

        // --- reading --------------------------------------------------------------------
        // A reply after its command's time-out is no reply to the job, exactly as silence
        // is (tests/jobs/reader_job_test.cpp), and the exchange hands it to nobody
        // (tests/link/transport_exchange_test.cpp, lateBytesAfterTimeout): the window and
        // the port meet it as they meet silence, in the rows below.
        QTest::newRow("read: silence") << "read" << silent("ZGET") << fresh << kReadFailed
                                       << QByteArray("ZGET\r") << -1 << 5000 << false;
        QTest::newRow("read: reply byte by byte") << "read" << bytewise() << fresh << kRead
                                                  << QByteArray("ZGET\r") << -1 << 5000 << false;
        {
            readersim::Faults f;
            f.lineBeforeReadReply = std::string("\xFF\x01 no key here\r\n", 16);
            QTest::newRow("read: garbage before the reply")
                << "read" << f << fresh << kRead << QByteArray("ZGET\r") << -1 << 5000 << false;
        }
        QTest::newRow("read: short ZWGD and ZDIR fields")
            << "read" << readersim::Faults{}
            << Settings{{"ZWGD", "3"}, {"ZDIR", ""}, {"ZFMT", "after"}} << kRead
            << QByteArray("ZGET\r") << -1 << 5000 << false;
        QTest::newRow("read: port vanishes") << "read" << vanishOn("ZGET") << fresh << kLost
                                             << QByteArray("ZGET\r") << -1 << 5000 << true;

        // --- writing --------------------------------------------------------------------
        // The first set command, the no-card text and the store: silence after every one
        // of the others ends the job alike (tests/jobs/reader_job_test.cpp) and is worded
        // by its caption (tests/app/window_messages_test.cpp). A wrong acknowledgement, of
        // a set command, a greeting or a block, is no acknowledgement to the job, as
        // silence is: its rows are there too.
        for (const int at : {0, 10, 14}) {
            const WriteStep& step = kWriteSteps[std::size_t(at)];
            QTest::addRow("write: silence for %s", step.key)
                << "write" << silent(step.key) << fresh << writeFailure(step) << step.command << -1
                << 1000 << false;
        }
        {
            readersim::Faults f;
            f.crOnlyNoCardAck = true;
            QTest::newRow("write: CR-only no-card acknowledgement")
                << "write" << f << fresh << writeFailure(kWriteSteps[10]) << kWriteSteps[10].command
                << -1 << 1000 << false;
        }
        QTest::newRow("write: replies byte by byte") << "write" << bytewise() << fresh << kWritten
                                                     << QByteArray("ZSAV\r") << -1 << 1000 << false;
        QTest::newRow("write: garbage before each reply")
            << "write" << noise() << fresh << kWritten << QByteArray("ZSAV\r") << -1 << 1000
            << false;
        QTest::newRow("write: port vanishes")
            << "write" << vanishOn("ZNOC") << fresh << kLost + QLatin1Char('\n') + kPartly
            << kWriteSteps[10].command << -1 << 1000 << true;

        // --- the check view -------------------------------------------------------------
        QTest::newRow("check: port vanishes while listening")
            << "check listen" << readersim::Faults{} << fresh << kLost << QByteArray() << -1 << 0
            << true;
        QTest::newRow("check: read meets silence")
            << "check read" << silent("ZGET") << fresh << kReadFailed << QByteArray("ZGET\r") << -1
            << 5000 << false;
        {
            readersim::Faults f;
            f.lineBeforeReadReply = "3A 00 11 22\r\n";
            QTest::newRow("check: read after a card line")
                << "check read" << f << fresh << kRead << QByteArray("ZGET\r") << -1 << 5000
                << false;
        }
        QTest::newRow("check: write meets silence at the store")
            << "check write" << silent("ZSAV") << fresh << writeFailure(kWriteSteps[14])
            << QByteArray("ZSAV\r") << -1 << 1000 << false;
        QTest::newRow("check: write loses the port")
            << "check write" << vanishOn("ZWGD") << fresh << kLost + QLatin1Char('\n') + kPartly
            << kWriteSteps[11].command << -1 << 1000 << true;

        // --- the firmware update (4 blocks: 3 acknowledged, the short last one not) -----
        auto answeredOn = [](int n) {
            readersim::Faults f;
            f.progAnswerOn = n;
            return f;
        };
        const QByteArray greeting("PROG\xC0", 5);
        // After the last greeting the upload listens a block's time for answers that come late.
        QTest::newRow("upload: boot-loader silent")
            << "upload" << answeredOn(0) << fresh << kNoBootLoader << greeting << 0 << 2000
            << false;
        QTest::newRow("upload: only the third greeting answered")
            << "upload" << answeredOn(3) << fresh << kUploaded << QByteArray() << 4 << 2000
            << false;
        QTest::newRow("upload: replies byte by byte")
            << "upload" << bytewise() << fresh << kUploaded << QByteArray() << 4 << 2000 << false;
        QTest::newRow("upload: garbage before each reply")
            << "upload" << noise() << fresh << kUploaded << QByteArray() << 4 << 2000 << false;
        QTest::newRow("upload: silence for every block")
            << "upload" << silent("BLOCK") << fresh
            << QString(kBlockNotAcknowledged).replace(QLatin1String("%2"), QLatin1String("1"))
            << QByteArray() << 1 << 2000 << false;
        {
            readersim::Faults f;
            f.missingBlockAck = 1;
            QTest::newRow("upload: missing block acknowledgement")
                << "upload" << f << fresh
                << QString(kBlockNotAcknowledged).replace(QLatin1String("%2"), QLatin1String("2"))
                << QByteArray() << 2 << 2000 << false;
        }
        {
            readersim::Faults f;
            f.vanishAfterBlock = 1;
            QTest::newRow("upload: port vanishes")
                << "upload" << f << fresh
                << QString::fromUtf8("Связь с устройством потеряна на блоке 3.") << QByteArray()
                << -1 << 2000 << true;
        }
    }

    void faults()
    {
        QFETCH(QString, operation);
        QFETCH(readersim::Faults, faults);
        QFETCH(Settings, settings);
        QFETCH(QString, message);
        QFETCH(QByteArray, lastCommand);
        QFETCH(int, blocks);
        QFETCH(int, timeoutMs);
        QFETCH(bool, vanishes);

        vantrel::testing::ReaderBench b(faults);
        START_READER_BENCH(b);
        if (!settings.empty())
            b.sim.setSettings(settings);
        b.choosePort();
        const QString path = b.path();
        message = message.contains(QLatin1String("%1")) ? message.arg(path) : message;
        auto button = [&b](const char* name) { return b.get<QPushButton>(name); };
        auto checkViewShown = [&b] { return !b.get<QGroupBox>("checkGroup")->isHidden(); };

        const bool fromCheckView = operation.startsWith(QLatin1String("check"));
        if (fromCheckView) {
            button("checkButton")->click();
            QVERIFY(checkViewShown());
            QVERIFY(b.line().isOpen());
        }
        if (operation == QLatin1String("upload")) {
            const QByteArray payload =
                vantrel::testing::patternedPayload(3 * kBlock + 40, 13, 1, 241);
            b.prompts->fileToOpen =
                roms_.write(payload + vantrel::testing::countField(quint32(payload.size() + 4)));
        }

        Watch watch(b.sim);
        b.prompts->atMessage = [&watch] { watch.atMessage(); };
        watch.start();
        if (operation.endsWith(QLatin1String("read")))
            button("readButton")->click();
        else if (operation.endsWith(QLatin1String("write")))
            button("writeButton")->click();
        else if (operation == QLatin1String("upload"))
            button("firmwareButton")->click();
        else
            b.sim.vanish();
        // A port lost while listening is told once the port's error has unwound.
        QTRY_VERIFY_WITH_TIMEOUT(!b.prompts->messages.isEmpty(), 10000);
        watch.stop();

        QCOMPARE(b.prompts->messages, QStringList{message});
        QCOMPARE(b.prompts->questions, QStringList{});
        if (!lastCommand.isEmpty())
            QVERIFY2(watch.lastCommand.startsWith(lastCommand), watch.lastCommand.constData());
        if (blocks >= 0)
            QCOMPARE(b.sim.blocksReceived(), blocks);
        QVERIFY2(watch.longestWait <= timeoutMs + kSlackMs,
                 qPrintable(QString::number(watch.longestWait)));
        QVERIFY2(watch.longestStall < kSlackMs, qPrintable(QString::number(watch.longestStall)));

        // A command started from the check view leaves it listening again, unless the
        // port is gone; leaving the view lets the port go.
        if (fromCheckView) {
            QVERIFY(checkViewShown());
            QCOMPARE(b.line().isOpen(), !vanishes);
            button("checkButton")->click();
            QVERIFY(!checkViewShown());
        }
        QVERIFY(!b.line().isOpen());
        QVERIFY(!b.window->portBusy());

        // The port opens again at once (behind the same path, once a vanished line is
        // back). What the reader takes through it comes after everything the window sent:
        // once the marker has arrived, anything sent after the failure would show.
        if (vanishes)
            QVERIFY(b.sim.reappear());
        QSerialPort probe(path);
        const bool released = probe.open(QIODevice::ReadWrite);
        printed.push_back({QString::fromUtf8(QTest::currentDataTag()), b.prompts->messages.value(0),
                           released ? QStringLiteral("yes") : QStringLiteral("NO"),
                           watch.longestWait});
        QVERIFY2(released, qPrintable(probe.errorString()));
        const QByteArray marker("\r");
        probe.write(marker);
        QVERIFY(probe.waitForBytesWritten(5000));
        const QByteArray expected = watch.receivedAtMessage + marker;
        QTRY_VERIFY_WITH_TIMEOUT(b.sim.receivedBytes().size() >= std::size_t(expected.size()),
                                 5000);
        QCOMPARE(QByteArray::fromStdString(b.sim.receivedBytes()), expected);
        probe.close();

        // The window still responds: the port commands are back and the preview follows an
        // edit.
        for (const char* name : {"readButton", "writeButton", "firmwareButton", "checkButton",
                                 "saveButton", "loadButton"})
            QVERIFY2(button(name)->isEnabled(), name);
        b.get<QLineEdit>("formatField")->setText(QStringLiteral("R%02X"));
        QVERIFY(b.get<QPlainTextEdit>("resultBox")->toPlainText().startsWith(QLatin1String("R11")));
    }

    void cleanupTestCase()
    {
        if (printed.empty())
            return;
        int width = 0;
        for (const auto& r : printed)
            width = std::max(width, int(r.row.size()));
        QString table = QStringLiteral("\n%1 | message shown | port released | longest wait\n")
                            .arg(QStringLiteral("row"), -width);
        for (const auto& r : printed) {
            QString shown = r.message;
            shown.replace(QLatin1Char('\n'), QLatin1String(" / "));
            table += QStringLiteral("%1 | %2 | %3 | %4 ms\n")
                         .arg(r.row, -width)
                         .arg(shown, r.released)
                         .arg(r.longestWait);
        }
        qInfo().noquote() << table;
    }
};

QTEST_MAIN(FaultMatrixTest)
#include "fault_matrix_test.moc"
