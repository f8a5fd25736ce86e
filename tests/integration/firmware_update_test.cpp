// The firmware update from the window against the simulated reader: what the boot-loader
// ends up holding, what the technician is told, where the bar stops and that the port is
// closed at the end, whatever happened on the line.
#include "common/bytes.h"
#include "common/rom_builder.h"
#include "support/reader_bench.h"

#include <QComboBox>
#include <QProgressBar>
#include <QTimer>
#include <QtTest>

#include <memory>

using vantrel::testing::countField;
using vantrel::testing::toBytes;

namespace {

constexpr int kBlock = 262;

QByteArray payloadOf(int size)
{
    return vantrel::testing::patternedPayload(size, 13, 1, 241);
}

struct Bench : vantrel::testing::ReaderBench
{
    using ReaderBench::ReaderBench;

    bool start(QString* why)
    {
        if (!ReaderBench::start(why))
            return false;
        choosePort();
        return true;
    }
    QProgressBar* bar() const { return get<QProgressBar>("firmwareProgressBar"); }
};

} // namespace

class FirmwareUpdateTest : public QObject
{
    Q_OBJECT
    vantrel::testing::RomFolder roms_;

private slots:
    void transfer_data()
    {
        QTest::addColumn<int>("payload");
        QTest::addColumn<int>("progAnswerOn");
        QTest::addColumn<int>("missingAck");
        QTest::addColumn<int>("greetings");
        QTest::addColumn<int>("barMax");
        QTest::addColumn<int>("barValue");
        // What the boot-loader holds: the payload up to this many bytes, then `countBytes`
        // bytes of the count field.
        QTest::addColumn<int>("imageBytes");
        QTest::addColumn<int>("countBytes");
        QTest::addColumn<QString>("message");

        const QString done = QString::fromUtf8("Прошивка загружена.");
        QTest::newRow("three whole blocks")
            << 3 * kBlock << 1 << -1 << 1 << 2 << 2 << 3 * kBlock << 0 << done;
        QTest::newRow("two blocks + 10")
            << 2 * kBlock + 10 << 1 << -1 << 1 << 1 << 1 << 2 * kBlock + 10 << 4 << done;
        // One whole block: a bar of one step (0 to 0 would be a busy indicator).
        QTest::newRow("one block + 260")
            << kBlock + 260 << 1 << -1 << 1 << 1 << 1 << kBlock + 260 << 2 << done;
        QTest::newRow("greeting answered the third time")
            << kBlock << 3 << -1 << 3 << 1 << 1 << kBlock << 0 << done;
        QTest::newRow("short image: one answered block")
            << 40 << 1 << -1 << 1 << 1 << 1 << 40 << 4 << done;
        // "%1" is the port's path.
        QTest::newRow("boot-loader silent")
            << 2 * kBlock << 0 << -1 << 6 << 1 << 0 << 0 << 0
            << QString::fromUtf8("Загрузчик не отвечает.\nЗагрузчик считывателя на порту %1 не "
                                 "ответил: выключите "
                                 "и снова включите питание считывателя, затем запустите загрузку "
                                 "прошивки снова.");
        QTest::newRow("block 2 not acknowledged")
            << 4 * kBlock << 1 << 2 << 1 << 3 << 1 << 3 * kBlock << 0
            << QString::fromUtf8(
                   "Блок 3 не подтверждён.\nСчитыватель на порту %1 ждёт прошивку в загрузчике: "
                   "проверьте его питание и подключение и запустите загрузку прошивки снова.");
    }
    void transfer()
    {
        QFETCH(int, payload);
        QFETCH(int, progAnswerOn);
        QFETCH(int, missingAck);
        QFETCH(int, greetings);
        QFETCH(int, barMax);
        QFETCH(int, barValue);
        QFETCH(int, imageBytes);
        QFETCH(int, countBytes);
        QFETCH(QString, message);

        readersim::Faults faults;
        faults.progAnswerOn = progAnswerOn;
        faults.missingBlockAck = missingAck;
        Bench bench(faults);
        START_READER_BENCH(bench);

        const QByteArray body = payloadOf(payload);
        const QByteArray count = countField(quint32(payload + 4));
        // Bytes in front of the last N must never reach the reader.
        const QString rom = roms_.write(QByteArray(123, char(0x5A)) + body + count);
        bench.prompts->fileToOpen = rom;
        bench.window->updateFirmware();

        QCOMPARE(bench.prompts->filters, QStringList{QString::fromUtf8("Файлы ROM (*.ROM)")});
        QCOMPARE(bench.prompts->messages,
                 QStringList{message.contains(QLatin1String("%1")) ? message.arg(bench.path())
                                                                   : message});
        QVERIFY(!bench.window->line().isOpen());
        QVERIFY(!bench.window->portBusy());
        const auto commands = bench.sim.commands();
        QVERIFY(!commands.empty());
        QCOMPARE(QByteArray::fromStdString(commands.front()), QByteArray("RPOG\xC0\r"));
        // Each greeting waits 50 ms for its answer. On a loaded machine an answer may come
        // later than that and the boot-loader is greeted again (it answers every greeting
        // once it has answered one), so a row gives the fewest greetings there can be; a
        // silent boot-loader is greeted exactly six times.
        if (progAnswerOn == 0)
            QCOMPARE(bench.sim.greetingsReceived(), greetings);
        else
            QVERIFY2(bench.sim.greetingsReceived() >= greetings &&
                         bench.sim.greetingsReceived() <= 6,
                     qPrintable(QString::number(bench.sim.greetingsReceived())));
        QCOMPARE(bench.bar()->maximum(), barMax);
        QCOMPARE(bench.bar()->value(), barValue);
        QCOMPARE(toBytes(bench.sim.bootImage()), body.left(imageBytes) + count.left(countBytes));
    }

    // The line goes away in the middle: the transfer ends, says so and closes the port.
    void portVanishes()
    {
        readersim::Faults faults;
        faults.vanishAfterBlock = 1;
        Bench bench(faults);
        START_READER_BENCH(bench);
        bench.prompts->fileToOpen = roms_.write(payloadOf(6 * kBlock) + countField(6 * kBlock + 4));
        bench.window->updateFirmware();

        QCOMPARE(bench.prompts->messages.size(), 1);
        const QString said = bench.prompts->messages.front();
        QVERIFY2(said == QString::fromUtf8("Связь с устройством потеряна на блоке 3.") ||
                     said == QString::fromUtf8(
                                 "Блок 3 не подтверждён.\nСчитыватель на порту %1 ждёт прошивку в "
                                 "загрузчике: проверьте его питание и подключение и запустите "
                                 "загрузку прошивки снова.")
                                 .arg(bench.path()),
                 qPrintable(said));
        QVERIFY(!bench.window->line().isOpen());
        QVERIFY(!bench.window->portBusy());
        QCOMPARE(bench.bar()->value(), 1);
    }

    // The line goes away while the final, unanswered frame has its time: the reader may
    // not hold the image whole, so this is no success.
    void portLostDuringTheFinalWaitIsNoSuccess()
    {
        readersim::Faults faults;
        faults.vanishAfterBlock = 2;
        Bench bench(faults);
        START_READER_BENCH(bench);
        bench.prompts->fileToOpen =
            roms_.write(payloadOf(2 * kBlock + 10) + countField(2 * kBlock + 14));
        bench.window->updateFirmware();
        QCOMPARE(bench.prompts->messages,
                 QStringList{QString::fromUtf8("Связь с устройством потеряна на блоке 3.")});
        QVERIFY(!bench.window->line().isOpen());
        QCOMPARE(bench.bar()->value(), 1);
    }

    // The file goes away after it was checked and before the boot-loader is greeted: the
    // image read at the check is sent whole all the same.
    void fileGoneAfterTheCheckChangesNothing()
    {
        Bench bench(readersim::Faults{});
        START_READER_BENCH(bench);
        const QByteArray body = payloadOf(2 * kBlock);
        const QString rom = roms_.write(body + countField(2 * kBlock + 4));
        bench.prompts->fileToOpen = rom;
        // The opening takes 300 ms of pauses after the check.
        QTimer::singleShot(100, bench.window.get(), [&] { QFile::remove(rom); });
        bench.window->updateFirmware();
        QCOMPARE(bench.prompts->messages, QStringList{QString::fromUtf8("Прошивка загружена.")});
        const auto image = bench.sim.bootImage();
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(image.data()), qsizetype(image.size())),
                 body);
    }

    // Closing the window mid-upload first asks, since stopping leaves the reader in its
    // boot-loader; the upload goes on while the question is open.
    void closingMidUploadAsksFirst_data()
    {
        QTest::addColumn<bool>("stop");
        QTest::newRow("go on") << false;
        QTest::newRow("stop") << true;
    }
    void closingMidUploadAsksFirst()
    {
        QFETCH(bool, stop);
        readersim::Faults faults;
        faults.paceAtWireTime = true;
        Bench bench(faults);
        START_READER_BENCH(bench);
        bench.window->show();
        bench.prompts->fileToOpen = roms_.write(payloadOf(8 * kBlock) + countField(8 * kBlock + 4));
        int blocksWhenAsked = -1;
        int blocksWhenAnswered = -1;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (blocksWhenAsked < 0 && bench.sim.blocksReceived() >= 2) {
                blocksWhenAsked = bench.sim.blocksReceived();
                bench.window->close();
            } else if (blocksWhenAsked >= 0 && bench.prompts->pendingAnswer &&
                       bench.sim.blocksReceived() >= blocksWhenAsked + 2) {
                // The blocks went on while the question was open.
                blocksWhenAnswered = bench.sim.blocksReceived();
                auto answer = std::move(bench.prompts->pendingAnswer);
                bench.prompts->pendingAnswer = nullptr;
                answer(stop);
            }
        });
        closer.start(10);
        bench.window->updateFirmware();
        closer.stop();

        QCOMPARE(bench.prompts->questions.size(), 1);
        QVERIFY(bench.prompts->questions.front().contains(QString::fromUtf8("загрузчике")));
        QVERIFY2(blocksWhenAnswered >= blocksWhenAsked + 2, "the upload stood still while asking");
        QVERIFY(!bench.window->line().isOpen());
        if (stop) {
            QVERIFY(bench.sim.blocksReceived() < 8);
            QCOMPARE(bench.prompts->messages, QStringList{});
            QTRY_VERIFY(!bench.window->isVisible());
        } else {
            QCOMPARE(bench.sim.blocksReceived(), 8);
            QCOMPARE(bench.prompts->messages,
                     QStringList{QString::fromUtf8("Прошивка загружена.")});
            QVERIFY(bench.window->isVisible());
        }
    }

    // While the blocks go out the window keeps running: the bar moves under the eyes of
    // the technician, and the other port commands stay held off until the end.
    void windowLivesDuringTransfer()
    {
        readersim::Faults faults;
        faults.paceAtWireTime = true;
        Bench bench(faults);
        START_READER_BENCH(bench);
        bench.prompts->fileToOpen = roms_.write(payloadOf(6 * kBlock) + countField(6 * kBlock + 4));

        QList<int> seen;
        bool heldOff = true;
        bool sampled = false;
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout, [&] {
            if (!bench.window->portBusy())
                return;
            sampled = true;
            if (seen.isEmpty() || seen.back() != bench.bar()->value())
                seen << bench.bar()->value();
            for (const char* name :
                 {"readButton", "writeButton", "firmwareButton", "checkButton"}) {
                auto* button = bench.window->findChild<QWidget*>(QString::fromLatin1(name));
                heldOff = heldOff && button && !button->isEnabled();
            }
        });
        sampler.start(10);
        bench.window->updateFirmware();
        sampler.stop();

        QVERIFY(sampled);
        QVERIFY2(seen.size() >= 3,
                 qPrintable(QStringLiteral("bar values seen: %1").arg(seen.size())));
        QVERIFY(heldOff);
        QCOMPARE(bench.bar()->value(), 5);
        QVERIFY(bench.window->findChild<QWidget*>(QStringLiteral("firmwareButton"))->isEnabled());
    }

    // Nothing reaches the reader unless there is a port, a chosen file and a file that
    // can be sent; the chosen file name is kept only for an upload that starts.
    void nothingSent_data()
    {
        QTest::addColumn<bool>("portChosen");
        QTest::addColumn<QByteArray>("file"); // empty: the dialog is cancelled
        QTest::addColumn<bool>("dialogShown");
        QTest::addColumn<QString>("message");
        // Said as "Прочитать" says it.
        QTest::newRow("no port") << false << (payloadOf(kBlock) + countField(kBlock + 4)) << false
                                 << QString::fromUtf8("Устройство не выбрано.");
        QTest::newRow("dialog cancelled") << true << QByteArray() << true << QString();
        QTest::newRow("count beyond the file")
            << true << (payloadOf(20) + countField(100)) << true
            << QString::fromUtf8(
                   "Файл прошивки повреждён: длина в его конце больше размера файла.");
        QTest::newRow("too short")
            << true << QByteArray("\x05\x00\x00", 3) << true
            << QString::fromUtf8("Файл прошивки повреждён: он короче 4 байт.");
        QTest::newRow("no payload") << true << countField(4) << true
                                    << QString::fromUtf8("Файл прошивки не содержит данных.");
    }
    void nothingSent()
    {
        QFETCH(bool, portChosen);
        QFETCH(QByteArray, file);
        QFETCH(bool, dialogShown);
        QFETCH(QString, message);
        Bench bench(readersim::Faults{});
        START_READER_BENCH(bench);
        if (!portChosen)
            bench.portBox()->setEditText(QString());
        bench.prompts->fileToOpen = file.isEmpty() ? QString() : roms_.write(file);
        bench.bar()->setRange(0, 10);
        bench.bar()->setValue(7);

        bench.window->updateFirmware();
        QCOMPARE(bench.bar()->value(), 0);
        QCOMPARE(bench.prompts->filters.size(), dialogShown ? 1 : 0);
        QCOMPARE(bench.prompts->messages, message.isEmpty() ? QStringList{} : QStringList{message});
        QTest::qWait(50);
        QVERIFY(bench.sim.receivedBytes().empty());
        QVERIFY(!bench.window->line().isOpen());
    }

    // A port that cannot be opened: its message, no upload, the file name dropped.
    void portCannotOpen()
    {
        Bench bench(readersim::Faults{});
        START_READER_BENCH(bench);
        const QString missing = roms_.filePath("no-such-port");
        bench.portBox()->setEditText(missing);
        bench.prompts->fileToOpen = roms_.write(payloadOf(kBlock) + countField(kBlock + 4));
        bench.window->updateFirmware();
        QCOMPARE(bench.prompts->messages,
                 QStringList{
                     QString::fromUtf8("Ошибка открытия ") + missing +
                     QString::fromUtf8("\nТакого порта нет в системе (No such file or directory): "
                                       "проверьте имя порта и подключение считывателя.")});
        QVERIFY(bench.sim.receivedBytes().empty());
    }
};

QTEST_MAIN(FirmwareUpdateTest)
#include "firmware_update_test.moc"
