// Check mode from the window against the simulated reader: switching views, opening the
// port (and failing to), and showing what the reader sends as one continuous text.
#include "common/rom_builder.h"
#include "support/reader_bench.h"

#include <QComboBox>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

struct Bench : vantrel::testing::ReaderBench
{
    using ReaderBench::ReaderBench;
    QPlainTextEdit* memo2() const { return get<QPlainTextEdit>("checkOutput"); }
    bool checkViewShown() const { return !get<QGroupBox>("checkGroup")->isHidden(); }
    bool formatViewShown() const { return !get<QGroupBox>("formatGroup")->isHidden(); }
    QString caption() const { return get<QPushButton>("checkButton")->text(); }
    void clickCheck() { get<QPushButton>("checkButton")->click(); }
    void select(const QString& listText) { portBox()->setEditText(listText); }
    void enterListening()
    {
        select(path());
        clickCheck();
    }
};

// Serves two widgets: the button's caption outside the check view, and the group box's title while
// the port is listened to.
const QString kCheckCaption = QString::fromUtf8("Проверка");

} // namespace

class CheckModeTest : public QObject
{
    Q_OBJECT
private slots:
    // `listText` with %1 standing for the simulated reader's path.
    void enterAndLeave_data()
    {
        QTest::addColumn<QString>("listText");
        QTest::addColumn<bool>("listening");
        QTest::addColumn<QString>("memoAfterEntering");
        QTest::addColumn<QStringList>("messages");

        const QString before = QStringLiteral("typed before");
        QTest::newRow("no port selected") << "" << false << before << QStringList{};
        QTest::newRow("port selected") << "%1" << true << "" << QStringList{};
        QTest::newRow("remark behind the name")
            << "%1 reader at the gate" << true << "" << QStringList{};
        QTest::newRow("missing port")
            << "/dev/vantrel-no-such-port old" << false << ""
            << QStringList{
                   QString::fromUtf8("Ошибка открытия /dev/vantrel-no-such-port\n"
                                     "Такого порта нет в системе (No such file or directory): "
                                     "проверьте имя порта и подключение считывателя.")};
        QTest::newRow("leading blank")
            << " %1" << false << "" << QStringList{QString::fromUtf8("Ошибка открытия ")};
    }
    void enterAndLeave()
    {
        QFETCH(QString, listText);
        QFETCH(bool, listening);
        QFETCH(QString, memoAfterEntering);
        QFETCH(QStringList, messages);

        Bench b;
        START_READER_BENCH(b);
        b.memo2()->setPlainText(QStringLiteral("typed before"));
        b.select(listText.contains(QLatin1String("%1")) ? listText.arg(b.path()) : listText);
        QCOMPARE(b.caption(), kCheckCaption);

        b.clickCheck();
        QVERIFY(b.checkViewShown());
        QVERIFY(!b.formatViewShown());
        QCOMPARE(b.caption(), QStringLiteral("OK"));
        QCOMPARE(b.window->line().isOpen(), listening);
        QCOMPARE(b.memo2()->toPlainText(), memoAfterEntering);
        QCOMPARE(b.prompts->messages, messages);
        QVERIFY(b.sim.commands().empty()); // check mode only listens

        b.clickCheck();
        QVERIFY(!b.checkViewShown());
        QVERIFY(b.formatViewShown());
        QCOMPARE(b.caption(), kCheckCaption);
        QVERIFY(!b.window->line().isOpen());
        QCOMPARE(b.prompts->messages, messages);
    }

    void arrivalsShowAsOneText_data()
    {
        QTest::addColumn<QList<QByteArray>>("arrivals");
        QTest::addColumn<QString>("shown");
        QTest::newRow("one card line")
            << QList<QByteArray>{"01 02 03 04\r\n"} << QStringLiteral("01 02 03 04\n");
        QTest::newRow("card line in two pieces")
            << QList<QByteArray>{"01 02 0", "3 04\r\n"} << QStringLiteral("01 02 03 04\n");
        QTest::newRow("split between CR and LF")
            << QList<QByteArray>{"01 02\r", "\nNo Card\r\n"} << QStringLiteral("01 02\nNo Card\n");
        QTest::newRow("CR alone and LF alone break lines")
            << QList<QByteArray>{"A\rB\nC"} << QStringLiteral("A\nB\nC");
        QTest::newRow("windows-1251 text")
            << QList<QByteArray>{"\xCA\xE0\xF0\xF2\xE0 \xB9", "1\r\n"}
            << QString::fromUtf8("Карта №1\n");
    }
    void arrivalsShowAsOneText()
    {
        QFETCH(QList<QByteArray>, arrivals);
        QFETCH(QString, shown);
        Bench b;
        START_READER_BENCH(b);
        b.enterListening();
        QVERIFY(b.window->line().isOpen());
        for (const QByteArray& bytes : arrivals) {
            b.sim.send(bytes.toStdString());
            QTest::qWait(60); // each piece is its own arrival
        }
        QTRY_COMPARE(b.memo2()->toPlainText(), shown);
    }

    // What arrives is never mixed with typing.
    void typingDoesNotMixWithArrivals()
    {
        Bench b;
        START_READER_BENCH(b);
        b.enterListening();
        b.memo2()->setFocus();
        QTest::keyClicks(b.memo2(), QStringLiteral("note: "));
        b.sim.send("AB CD\r\n");
        // Equality with the whole text also proves that the typed "note: " is nowhere in the box.
        QTRY_COMPARE(b.memo2()->toPlainText(), QStringLiteral("AB CD\n"));
    }

    void leavingStopsListeningAndReenteringEmpties()
    {
        Bench b;
        START_READER_BENCH(b);
        b.enterListening();
        b.sim.send("first\r\n");
        QTRY_COMPARE(b.memo2()->toPlainText(), QStringLiteral("first\n"));
        b.clickCheck();
        b.sim.send("while away\r\n");
        // A fixed wait, because nothing is expected to change: a polling comparison would pass at
        // once, before stray bytes had time to show.
        QTest::qWait(100);
        QCOMPARE(b.memo2()->toPlainText(), QStringLiteral("first\n"));

        b.clickCheck();
        // Leaving keeps the text and entering again clears it. The comparison with "second" below
        // also fails if "while away" turns up late.
        QCOMPARE(b.memo2()->toPlainText(), QString());
        b.sim.send("second\r\n");
        QTRY_COMPARE(b.memo2()->toPlainText(), QStringLiteral("second\n"));
    }

    // Pulling the adapter while the view listens is said, the view shows it no longer
    // listens, and entering the view again listens anew.
    void lostPortIsSaidAndEnteringAgainListens()
    {
        Bench b;
        START_READER_BENCH(b);
        b.enterListening();
        QCOMPARE(b.get<QGroupBox>("checkGroup")->title(), kCheckCaption);
        b.sim.send("before\r\n");
        QTRY_COMPARE(b.memo2()->toPlainText(), QStringLiteral("before\n"));

        b.sim.vanish();
        const QString lost =
            QString::fromUtf8("Связь с портом ") + b.path() + QString::fromUtf8(" потеряна.");
        QTRY_COMPARE(b.prompts->messages, QStringList{lost});
        QVERIFY(!b.window->line().isOpen());
        QCOMPARE(b.get<QGroupBox>("checkGroup")->title(),
                 QString::fromUtf8("Проверка: порт закрыт"));
        QVERIFY(b.checkViewShown());

        QVERIFY(b.sim.reappear());
        b.clickCheck();
        b.clickCheck();
        QVERIFY(b.window->line().isOpen());
        QCOMPARE(b.get<QGroupBox>("checkGroup")->title(), kCheckCaption);
        b.sim.send("after\r\n");
        QTRY_COMPARE(b.memo2()->toPlainText(), QStringLiteral("after\n"));
        QCOMPARE(b.prompts->messages, QStringList{lost});
    }

    // A command started from the check view takes its port; when the command ends the
    // view listens again, also after a command that failed.
    void commandFromTheCheckViewHandsThePortBack_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("silentRead");
        QTest::addColumn<QString>("message");
        QTest::newRow("read") << "readButton" << false << QString::fromUtf8("Настройки прочитаны.");
        QTest::newRow("read without answer")
            << "readButton" << true
            << QString::fromUtf8(
                   "Ошибка чтения формата.\nСчитыватель на порту %1 не ответил за 5 с: проверьте, "
                   "включено ли его питание, к этому ли порту он подключён и не занят ли порт "
                   "другой программой.");
        QTest::newRow("write") << "writeButton" << false << QString::fromUtf8("Успешно записано.");
        QTest::newRow("firmware") << "firmwareButton" << false
                                  << QString::fromUtf8("Прошивка загружена.");
    }
    void commandFromTheCheckViewHandsThePortBack()
    {
        QFETCH(QString, button);
        QFETCH(bool, silentRead);
        QFETCH(QString, message);
        readersim::Faults faults;
        if (silentRead)
            faults.silentKeys = {"ZGET"};
        Bench b(faults);
        START_READER_BENCH(b);
        vantrel::testing::RomFolder roms;
        b.prompts->fileToOpen = roms.write(vantrel::testing::patternedPayload(300, 7, 1, 251) +
                                           vantrel::testing::countField(304));
        b.enterListening();
        b.get<QPushButton>(button.toLatin1())->click();
        QCOMPARE(
            b.prompts->messages,
            QStringList{message.contains(QLatin1String("%1")) ? message.arg(b.path()) : message});
        QVERIFY(b.checkViewShown());
        QVERIFY(b.window->line().isOpen());
        QCOMPARE(b.get<QGroupBox>("checkGroup")->title(), kCheckCaption);
        b.sim.send("card after the command\r\n");
        QTRY_VERIFY(b.memo2()->toPlainText().endsWith(QStringLiteral("card after the command\n")));
    }

    // A long session: the text box holds everything, and the link does not hoard it.
    void longSessionKeepsEveryLine()
    {
        Bench b;
        START_READER_BENCH(b);
        b.enterListening();
        const std::string line = "00 11 22 33 44 55 66 77\r\n";
        std::string burst;
        for (int i = 0; i < 400; ++i)
            burst += line;
        b.sim.send(burst);
        QTRY_COMPARE_WITH_TIMEOUT(b.memo2()->document()->blockCount(), 401, 10000);
        QVERIFY(b.window->line().received().size() <= 8192);
    }
};

QTEST_MAIN(CheckModeTest)
#include "check_mode_test.moc"
