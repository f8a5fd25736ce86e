// Reading and writing the configuration from the window against the simulated reader:
// what lands in every control, what goes out on the wire, where a writing stops, and that
// the window stays live (with its port commands held off) while it waits.
#include "app/tab_strip.h"
#include "support/reader_bench.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <map>
#include <memory>

using Settings = std::map<std::string, std::string>;

namespace {

// A read the reader left unanswered; "%1" is the port's path.
const QString kReadNotAnswered = QString::fromUtf8(
    "Ошибка чтения формата.\nСчитыватель на порту %1 не ответил за 5 с: проверьте, включено ли его "
    "питание, к этому ли порту он подключён и не занят ли порт другой программой.");

// Messages without a "%1" come back unchanged, since QString::arg() on a string with no place
// marker prints a warning and gives no defined result. That lets one data table mix messages that
// name the port with messages that do not.
QString withPort(const QString& message, const QString& path)
{
    return message.contains(QLatin1String("%1")) ? message.arg(path) : message;
}

// The fifteen commands a writing sends for a fresh window, restated.
const std::vector<std::string> kFreshWrite = {
    "ZFMT%02X %02X %02X %02X %02X %02X %02X %02X\\r\\n\r",
    "ZARGb0 b1 b2 b3 b4 b5 b6 b7\r",
    "ZFME\r",
    "ZARE\r",
    "ZFMM\r",
    "ZARM\r",
    "ZFMH\r",
    "ZARH\r",
    "ZFMI\r",
    "ZARI\r",
    "ZNOCNo Card\\r\\n\r",
    "ZWGD26\r",
    "ZDIR0\r",
    "ZBOR01234567\r",
    "ZSAV\r",
};

// A reader whose every setting differs from a fresh window's.
Settings distinctSettings()
{
    // Each value a control can show is unlike the fresh one (42 against 26, "1" against "0", the
    // byte order reversed), so a control the read failed to fill cannot pass by accident. The
    // doubled backslashes are literal: "gone\\r" ends in a backslash and the letter r, not in a
    // CR. ZVER has no counterpart among the commands of a writing.
    return {{"ZVER", "X 9"},         {"ZWGD", "42"},      {"ZDIR", "1"},       {"ZFMT", "F0 %d\\n"},
            {"ZARG", "b1"},          {"ZNOC", "gone\\r"}, {"ZFME", "F1 %02X"}, {"ZARE", "b2"},
            {"ZFMM", "F2 %u"},       {"ZARM", "w01"},     {"ZFMH", "F3"},      {"ZARH", "i0123"},
            {"ZFMI", "F4 \xCA\xE0"}, {"ZARI", "b7 b6"},   {"ZBOR", "76543210"}};
}

// Adds to the shared bench a record of the port's state at each message and short names for the
// widgets the tests use. The inherited constructors let a test pass in the reader's faults.
struct Bench : vantrel::testing::ReaderBench
{
    using ReaderBench::ReaderBench;

    // Gets one entry per message shown, true if the port was open at that moment. Comparing it
    // with a single true, and then checking that the line is closed, pins the order: message
    // first, port closed after it.
    std::vector<bool> openAtMessage;

    // The base start has to succeed first, because the hook and the port choice below work on the
    // prompts and the window.
    bool start(QString* why)
    {
        if (!ReaderBench::start(why))
            return false;
        // The hook keeps a pointer to this bench, so a started bench must stay where it is and not
        // be copied or moved.
        prompts->atMessage = [this] { openAtMessage.push_back(window->line().isOpen()); };
        choosePort();
        return true;
    }
    QLineEdit* edit(const char* name) const { return get<QLineEdit>(name); }
    vantrel::TabStrip* tabs() const { return get<vantrel::TabStrip>("familyTabs"); }
    // The click runs the whole command and returns when it has ended, so tests check the outcome
    // on the next line. Anything that must happen during the wait has to be put on a timer
    // beforehand. A click on a disabled button does nothing.
    void read() { get<QPushButton>("readButton")->click(); }
    void write() { get<QPushButton>("writeButton")->click(); }
    // The editors' texts with the given family tab selected as the user would.
    QStringList editorsOn(int family)
    {
        // One pair of editors serves all the families, so the tab has to change before the texts
        // are read. The chosen family stays selected afterwards, which matters to whatever the
        // test checks next.
        tabs()->setCurrentIndex(family);
        return {edit("formatField")->text(), edit("argumentsField")->text()};
    }
};

} // namespace

// Qt Test runs each private slot as a test, once per row where a slot of the same name ending in
// _data supplies rows. Every test builds its own bench, so no window, reader or message list
// carries over from one to the next.
class ConfigReadWriteTest : public QObject
{
    Q_OBJECT
private slots:
    // Follows one complete reply into the controls, the table behind the editors and, tab by tab,
    // the editors themselves.
    void readFillsEveryControlAndFamily()
    {
        Bench b;
        START_READER_BENCH(b);
        b.sim.setSettings(distinctSettings());
        // Starting away from the first tab shows that the read itself goes back to index 0, and
        // that the default family's values do not end up under HID.
        b.tabs()->setCurrentIndex(3); // the user was editing "HID"
        b.read();

        QCOMPARE(b.prompts->messages, QStringList{QString::fromUtf8("Настройки прочитаны.")});
        QCOMPARE(b.openAtMessage, std::vector<bool>{true});
        QVERIFY(!b.window->line().isOpen());
        QCOMPARE(b.tabs()->currentIndex(), 0);
        QCOMPARE(b.edit("formatField")->text(), QStringLiteral("F0 %d\\n"));
        QCOMPARE(b.edit("argumentsField")->text(), QStringLiteral("b1"));
        QCOMPARE(b.edit("noCardField")->text(), QStringLiteral("gone\\r"));
        QCOMPARE(b.get<QComboBox>("wiegandField")->currentText(), QStringLiteral("Wiegand 42"));
        QVERIFY(b.get<QCheckBox>("compatibilityCheck")->isChecked());
        QCOMPARE(b.edit("byteOrderField")->displayText(), QStringLiteral("7-6-5-4-3-2-1-0"));
        // The table is checked before any tab is changed, so these values were put there by the
        // read and not by a later tab change.
        QCOMPARE(b.window->table.formats[0], std::string("F0 %d\\n"));
        QCOMPARE(b.window->table.arguments[0], std::string("b1"));
        QCOMPARE(b.editorsOn(1), (QStringList{"F1 %02X", "b2"}));
        QCOMPARE(b.editorsOn(2), (QStringList{"F2 %u", "w01"}));
        QCOMPARE(b.editorsOn(3), (QStringList{"F3", "i0123"}));
        // The reader's two bytes CA and E0 must appear as the Cyrillic letters "Ка": format text
        // from the wire is in a single-byte Cyrillic encoding, not UTF-8.
        QCOMPARE(b.editorsOn(4), (QStringList{QString::fromUtf8("F4 Ка"), "b7 b6"}));
        // Coming back to the first family after visiting the others shows that switching tabs did
        // not overwrite its entry.
        QCOMPARE(b.editorsOn(0), (QStringList{"F0 %d\\n", "b1"}));
    }

    // The first tab is selected without its change handling: the default-family values
    // must land in the default family, never in the tab the user had open.
    void readOnAnotherTabKeepsThatFamily()
    {
        Bench b;
        START_READER_BENCH(b);
        // The reader is given a default format and no Mifare one, so whatever ends up in the
        // Mifare entry was either typed there or misplaced by the read.
        Settings partial = {{"ZFMT", "only default"}};
        b.sim.setSettings(partial);
        b.tabs()->setCurrentIndex(2);
        // An edit goes to the family whose tab is selected, here index 2, so the tab has to be
        // changed before the text is set.
        b.edit("formatField")->setText(QStringLiteral("typed on Mifare"));
        b.read();
        QCOMPARE(b.window->table.formats[2], std::string("typed on Mifare"));
        QCOMPARE(b.window->table.formats[0], std::string("only default"));
        QCOMPARE(b.editorsOn(2).first(), QStringLiteral("typed on Mifare"));
    }

    // Whatever the user does while the read waits, the families' entries land where the
    // reader put them: the tab strip and the editors are held off for the read.
    void clicksDuringTheReadChangeNoFamily()
    {
        readersim::Faults faults;
        // The reply comes after 400 ms and the user's actions after 250 ms, which places them
        // inside the wait. Changing one of the times means keeping that order.
        faults.replyDelay = std::chrono::milliseconds{400};
        Bench b(faults);
        START_READER_BENCH(b);
        b.sim.setSettings(distinctSettings());
        // The test sends real mouse and key events to the widgets, so the window is shown and
        // exposed first.
        b.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(b.window.get()));
        bool clicked = false;
        // The timer is set before the read because the read does not return until it is over; the
        // lambda runs from the events the window handles while it waits.
        QTimer::singleShot(250, b.window.get(), [&] {
            QTabBar* bar = b.tabs()->tabBar();
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
            QTest::keyClicks(b.edit("formatField"), QStringLiteral("typed"));
            clicked = true;
        });
        b.read();
        // Without this the test would also pass if the timer had never fired and nobody had
        // clicked.
        QVERIFY(clicked);
        QCOMPARE(b.prompts->messages, QStringList{QString::fromUtf8("Настройки прочитаны.")});
        QCOMPARE(b.tabs()->currentIndex(), 0);
        QCOMPARE(b.window->table.formats[0], std::string("F0 %d\\n"));
        QCOMPARE(b.window->table.formats[1], std::string("F1 %02X"));
        QCOMPARE(b.editorsOn(1), (QStringList{"F1 %02X", "b2"}));
        QCOMPARE(b.editorsOn(0), (QStringList{"F0 %d\\n", "b1"}));
        // Held off only for the read.
        QVERIFY(b.tabs()->isEnabled());
        QVERIFY(b.edit("formatField")->isEnabled());
    }

    // Whichever way a read ends, the editors show the entries of the tab that is shown,
    // so the next edit goes to the family it is seen under.
    void everyWayOutOfAReadShowsTheShownTab_data()
    {
        QTest::addColumn<QString>("port"); // empty: the simulated reader's
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QString>("message");
        // "-" stands for an emptied port field, because the empty string already means the
        // simulated reader's own port.
        QTest::newRow("no port chosen")
            << "-" << false << QString::fromUtf8("Устройство не выбрано.");
        QTest::newRow("port does not open")
            << "/nonexistent/ttyVANTREL" << false
            << QString::fromUtf8(
                   "Ошибка открытия /nonexistent/ttyVANTREL\nТакого порта нет в системе (No such "
                   "file or directory): проверьте имя порта и подключение считывателя.");
        QTest::newRow("reader silent") << "" << true << kReadNotAnswered;
        QTest::newRow("reply without the default family")
            << "" << false << QString::fromUtf8("Настройки прочитаны.");
    }
    // Each row starts on the Mifare tab with typed text there, ends the read in its own way, and
    // then makes an edit to see which family receives it.
    void everyWayOutOfAReadShowsTheShownTab()
    {
        QFETCH(QString, port);
        QFETCH(bool, silent);
        QFETCH(QString, message);
        readersim::Faults faults;
        if (silent)
            faults.silentKeys = {"ZGET"};
        Bench b(faults);
        START_READER_BENCH(b);
        // The reader reports a Mifare format and no default one. After a successful read the first
        // tab must therefore still show the fresh format, while the Mifare entry is replaced.
        b.sim.setSettings({{"ZFMM", "from the reader"}});
        if (port == "-")
            b.portBox()->setEditText(QString());
        else if (!port.isEmpty())
            b.portBox()->setEditText(port);
        // If the read moved to the first tab without reloading the editors, this text would still
        // be visible there and the format check below would fail.
        b.tabs()->setCurrentIndex(2);
        b.edit("formatField")->setText(QStringLiteral("typed on Mifare"));
        b.read();
        QCOMPARE(b.prompts->messages, QStringList{withPort(message, b.path())});
        QCOMPARE(b.tabs()->currentIndex(), 0);
        QCOMPARE(b.edit("formatField")->text(),
                 QStringLiteral("%02X %02X %02X %02X %02X %02X %02X %02X\\r\\n"));
        // The edit must reach entry 0, and the check of entry 2 after it shows that it did not
        // also go to the tab that was open before the read.
        b.edit("formatField")->setText(QStringLiteral("edited after"));
        QCOMPARE(b.window->table.formats[0], std::string("edited after"));
        // Only the success message begins with "Настройки", so it tells the rows apart: the read
        // that succeeded put the reader's format in place, and the three that failed left the
        // typed one.
        QCOMPARE(b.window->table.formats[2],
                 std::string(message.startsWith(QString::fromUtf8("Настройки"))
                                 ? "from the reader"
                                 : "typed on Mifare"));
    }

    // A card shown to the reader while it is read sends a line of its own; that line is
    // not the settings, and the read waits on for the reply.
    void cardLineBeforeTheReplyIsPassedOver_data()
    {
        QTest::addColumn<QByteArray>("cardLine");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QString>("message");
        QTest::newRow("card line, then the reply")
            << QByteArray("11 22 33 44 55 66 77 88\r\n") << false
            << QString::fromUtf8("Настройки прочитаны.");
        QTest::newRow("no-card line, then the reply")
            << QByteArray("No Card\r\n") << false << QString::fromUtf8("Настройки прочитаны.");
        QTest::newRow("card line and no reply")
            << QByteArray("11 22 33 44 55 66 77 88\r\n") << true << kReadNotAnswered;
    }
    // With a reply, the values after the extra line must be complete; without one, the extra line
    // must neither fill a field nor count as an answer.
    void cardLineBeforeTheReplyIsPassedOver()
    {
        QFETCH(QByteArray, cardLine);
        QFETCH(bool, silent);
        QFETCH(QString, message);
        readersim::Faults faults;
        faults.lineBeforeReadReply = cardLine.toStdString();
        faults.replyDelay = std::chrono::milliseconds{100};
        if (silent)
            faults.silentKeys = {"ZGET"};
        Bench b(faults);
        START_READER_BENCH(b);
        b.sim.setSettings(distinctSettings());
        QElapsedTimer clock;
        clock.start();
        b.read();
        QCOMPARE(b.prompts->messages, QStringList{withPort(message, b.path())});
        if (silent) {
            // The wait has to last its full 5 s. A shorter time would mean that the card's line
            // had been taken for the reply and had ended it.
            QVERIFY(clock.elapsed() >= 5000);
            QCOMPARE(b.window->table.formats[1], std::string());
            QCOMPARE(b.edit("formatField")->text(),
                     QStringLiteral("%02X %02X %02X %02X %02X %02X %02X %02X\\r\\n"));
        } else {
            QCOMPARE(b.window->table.formats[0], std::string("F0 %d\\n"));
            // Index 4 is the last family, so this shows that the reply was taken in beyond its
            // first setting.
            QCOMPARE(b.window->table.arguments[4], std::string("b7 b6"));
            QCOMPARE(b.edit("byteOrderField")->displayText(), QStringLiteral("7-6-5-4-3-2-1-0"));
        }
        QVERIFY(!b.window->line().isOpen());
    }

    // The port going away during a read or a write is said as such.
    void portLostDuringACommandIsNamed_data()
    {
        QTest::addColumn<bool>("reading");
        QTest::newRow("read") << true;
        QTest::newRow("write") << false;
    }
    // The port is removed once the simulator has received the command it will not answer, so the
    // loss falls inside the wait for that answer.
    void portLostDuringACommandIsNamed()
    {
        QFETCH(bool, reading);
        readersim::Faults faults;
        // Leaving one key unanswered holds the command at a known point. For the writing that is
        // ZFMM, the fifth command, so four settings have been acknowledged by then and the message
        // speaks of a partial transfer.
        faults.silentKeys = {reading ? "ZGET" : "ZFMM"};
        Bench b(faults);
        START_READER_BENCH(b);
        QTimer vanish;
        vanish.setInterval(20);
        QElapsedTimer sinceVanish;
        QObject::connect(&vanish, &QTimer::timeout, [&] {
            const auto commands = b.sim.commands();
            // rfind with position 0 is a prefix test: the last command received must begin with
            // the awaited key. An empty list is ruled out first, because back() needs an element.
            if (!commands.empty() && commands.back().rfind(reading ? "ZGET" : "ZFMM", 0) == 0) {
                // Stopping the timer first makes the port vanish just once, and the clock then
                // measures from that moment.
                vanish.stop();
                b.sim.vanish();
                sinceVanish.start();
            }
        });
        vanish.start();
        reading ? b.read() : b.write();
        const QString lost =
            QString::fromUtf8("Связь с портом ") + b.path() + QString::fromUtf8(" потеряна.");
        // A lost read changes nothing in the reader, so its message is the first line alone; a
        // lost writing also says what state the reader was left in.
        QCOMPARE(b.prompts->messages,
                 QStringList{reading ? lost
                                     : lost + QString::fromUtf8(
                                                  "\nСчитыватель получил настройки лишь частично, "
                                                  "и они не сохранены в его памяти.")});
        // The read's 5 s wait ends with the port, not with its timer.
        if (reading)
            QVERIFY2(sinceVanish.elapsed() < 4000, "the wait ran on after the port was gone");
        QVERIFY(!b.window->line().isOpen());
    }

    // A read followed by a write gives the reader back exactly what it reported.
    void readThenWriteLeavesTheReaderAsItWas_data()
    {
        // The field shows the positions joined by dashes, so a dash that is itself a value has to
        // survive: "AB-D5678" becomes "A-B---D-5-6-7-8", its third position sitting between two
        // separators. With more than eight characters the last position takes the rest, as in
        // "789". Eight dashes and their seven separators make fifteen.
        QTest::addColumn<QByteArray>("byteOrder");
        QTest::addColumn<QString>("shown");
        QTest::newRow("eight digits") << QByteArray("76543210") << "7-6-5-4-3-2-1-0";
        QTest::newRow("empty positions") << QByteArray("01__4567") << "0-1-_-_-4-5-6-7";
        QTest::newRow("letters and a dash") << QByteArray("AB-D5678") << "A-B---D-5-6-7-8";
        QTest::newRow("more than eight") << QByteArray("0123456789") << "0-1-2-3-4-5-6-789";
        QTest::newRow("dashes only") << QByteArray("--------") << "---------------";
    }
    void readThenWriteLeavesTheReaderAsItWas()
    {
        QFETCH(QByteArray, byteOrder);
        QFETCH(QString, shown);
        Bench b;
        START_READER_BENCH(b);
        Settings reader = distinctSettings();
        reader["ZBOR"] = byteOrder.toStdString();
        b.sim.setSettings(reader);
        b.read();
        QCOMPARE(b.edit("byteOrderField")->displayText(), shown);
        b.write();
        QCOMPARE(b.prompts->messages, (QStringList{QString::fromUtf8("Настройки прочитаны."),
                                                   QString::fromUtf8("Успешно записано.")}));
        // Both the working settings and the stored ones must equal what was reported. That
        // includes ZVER, which a writing does not send and so must not disturb.
        QCOMPARE(b.sim.settings(), reader);
        QCOMPARE(b.sim.storedSettings(), reader);
    }

    // Four characters are filled up to eight positions with "_", and the padding is also written
    // back. Unlike the round trip above, the reader here receives "0123____" where it had reported
    // "0123".
    void shortByteOrderIsPaddedWithEmptyPositions()
    {
        Bench b;
        START_READER_BENCH(b);
        b.sim.setSettings({{"ZBOR", "0123"}});
        b.read();
        QCOMPARE(b.edit("byteOrderField")->displayText(), QStringLiteral("0-1-2-3-_-_-_-_"));
        // The read has sent a command of its own. Clearing the record makes index 13 count from
        // the start of the writing, where ZBOR comes just before the closing ZSAV.
        b.sim.clearRecord();
        b.write();
        QCOMPARE(b.sim.commands().at(13), std::string("ZBOR0123____\r"));
    }

    // Compares the raw bytes as one string, so an extra or missing byte between commands shows up
    // too. Each command ends in one real CR; in "ZNOCNo Card\\r\\n\r" the earlier \r and \n are
    // backslash and letter, sent as text.
    void writeSendsTheFifteenCommands()
    {
        Bench b;
        START_READER_BENCH(b);
        b.write();
        std::string expected;
        for (const std::string& c : kFreshWrite)
            expected += c;
        QCOMPARE(QByteArray::fromStdString(b.sim.receivedBytes()),
                 QByteArray::fromStdString(expected));
        QCOMPARE(b.prompts->messages, QStringList{QString::fromUtf8("Успешно записано.")});
        QCOMPARE(b.openAtMessage, std::vector<bool>{true});
        QVERIFY(!b.window->line().isOpen());
        QCOMPARE(b.sim.storedSettings().at("ZBOR"), std::string("01234567"));
    }

    // Changes one control of each kind and looks for it at its fixed place in the sequence: the
    // Mifare format at 4, Wiegand at 11, compatibility at 12, byte order at 13. An emptied byte
    // order still goes out as eight positions, all "_".
    void writeSendsWhatTheControlsShow()
    {
        Bench b;
        START_READER_BENCH(b);
        b.get<QComboBox>("wiegandField")->setCurrentIndex(4);
        b.get<QCheckBox>("compatibilityCheck")->setChecked(true);
        b.edit("byteOrderField")->clear();
        b.tabs()->setCurrentIndex(2);
        b.edit("formatField")->setText(QStringLiteral("M %02X"));
        b.write();
        const auto commands = b.sim.commands();
        QCOMPARE(commands.size(), std::size_t{15});
        QCOMPARE(commands[4], std::string("ZFMMM %02X\r"));
        QCOMPARE(commands[11], std::string("ZWGD42\r"));
        QCOMPARE(commands[12], std::string("ZDIR1\r"));
        QCOMPARE(commands[13], std::string("ZBOR________\r"));
    }

    // Row: the reader's fault, the message with the line that says what to check ("%1" the
    // port's path), how many commands it received.
    void writeStopsAtTheFirstMissingAcknowledgement_data()
    {
        // The number is this test's own code for a fault, turned into simulator settings in the
        // test body. The count includes the command that failed: ZARG is second in the sequence,
        // so its row expects 2.
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("sent");
        // Builds the message from the failure's headline and the field's caption and leaves "%1"
        // in place, since the port's path is known only once the bench runs.
        auto setting = [](const char* failure, const char* caption) {
            return QString::fromUtf8(failure) +
                   QString::fromUtf8("\nСчитыватель на порту %1 не подтвердил настройку ") +
                   QString::fromUtf8(caption) +
                   QString::fromUtf8(
                       ": проверьте его питание и подключение и запишите настройки снова.");
        };
        QTest::newRow("ZNOC acknowledged with CR alone")
            << 0 << setting("Ошибка установки NOC.", "«Карта убрана»") << 11;
        QTest::newRow("ZARG silent")
            << 1 << setting("Ошибка установки аргументов.", "«Аргументы, Default»") << 2;
        QTest::newRow("ZWGD answered ZWGD0")
            << 2 << setting("Ошибка установки Wiegand.", "«Wiegand»") << 12;
        QTest::newRow("ZSAV silent")
            << 3
            << QString::fromUtf8(
                   "Ошибка сохранения.\nСчитыватель на порту %1 не подтвердил сохранение настроек: "
                   "проверьте его питание и подключение и запишите настройки снова.")
            << 15;
    }
    void writeStopsAtTheFirstMissingAcknowledgement()
    {
        QFETCH(int, fault);
        QFETCH(QString, message);
        QFETCH(int, sent);
        readersim::Faults faults;
        if (fault == 0)
            faults.crOnlyNoCardAck = true;
        else if (fault == 1)
            faults.silentKeys = {"ZARG"};
        else if (fault == 2)
            faults.ackOverride = {{"ZWGD", "ZWGD0\r"}};
        else
            faults.silentKeys = {"ZSAV"};
        Bench b(faults);
        START_READER_BENCH(b);
        // Taken after the bench has started and before the writing, as the state the reader's
        // memory must still have after a failed one.
        const Settings before = b.sim.storedSettings();
        b.write();
        // The reader is left with what was set before the failure, and nothing is stored.
        const QString left =
            fault == 3
                ? QString::fromUtf8("Настройки переданы считывателю, но не сохранены в его памяти.")
                : QString::fromUtf8("Считыватель получил настройки лишь частично, и они не "
                                    "сохранены в его памяти.");
        QCOMPARE(b.prompts->messages, QStringList{withPort(message, b.path()) + '\n' + left});
        QCOMPARE(b.openAtMessage, std::vector<bool>{true});
        QVERIFY(!b.window->line().isOpen());
        const auto commands = b.sim.commands();
        // The commands must be an exact beginning of the full sequence, so nothing follows the
        // unacknowledged one. In the rows that fail before the end this also means that ZSAV was
        // not sent.
        QCOMPARE(commands,
                 std::vector<std::string>(kFreshWrite.begin(), kFreshWrite.begin() + sent));
        // When ZSAV is the unanswered command, the settings and the request to store them have all
        // gone out, so the stored copy is not compared in that row.
        if (fault != 3)
            QCOMPARE(b.sim.storedSettings(), before);
    }

    // The reader holds values unlike the window's, so a fresh value in every control afterwards
    // shows that a read without an answer applied nothing.
    void silentReaderLeavesEverySettingAlone()
    {
        readersim::Faults faults;
        faults.silentKeys = {"ZGET"};
        Bench b(faults);
        START_READER_BENCH(b);
        b.sim.setSettings(distinctSettings());
        b.read();
        QCOMPARE(b.prompts->messages, QStringList{kReadNotAnswered.arg(b.path())});
        QCOMPARE(b.openAtMessage, std::vector<bool>{true});
        QVERIFY(!b.window->line().isOpen());
        QCOMPARE(b.edit("formatField")->text(),
                 QStringLiteral("%02X %02X %02X %02X %02X %02X %02X %02X\\r\\n"));
        QCOMPARE(b.edit("noCardField")->text(), QStringLiteral("No Card\\r\\n"));
        QCOMPARE(b.get<QComboBox>("wiegandField")->currentIndex(), 0);
        QVERIFY(!b.get<QCheckBox>("compatibilityCheck")->isChecked());
        QCOMPARE(b.edit("byteOrderField")->displayText(), QStringLiteral("0-1-2-3-4-5-6-7"));
        QCOMPARE(b.window->table.formats[1], std::string());
    }

    // The reply comes seven bytes at a time with 3 ms between pieces, so keys and values are cut
    // at arbitrary places. The read has to go on collecting until the reply is complete, and
    // writing everything back must then reproduce the reader's settings.
    void replyInPiecesIsReadWhole()
    {
        readersim::Faults faults;
        faults.replyPieceSize = 7;
        faults.pieceGap = std::chrono::milliseconds{3};
        Bench b(faults);
        START_READER_BENCH(b);
        b.sim.setSettings(distinctSettings());
        b.read();
        QCOMPARE(b.prompts->messages, QStringList{QString::fromUtf8("Настройки прочитаны.")});
        QCOMPARE(b.window->table.arguments[4], std::string("b7 b6"));
        QCOMPARE(b.edit("byteOrderField")->displayText(), QStringLiteral("7-6-5-4-3-2-1-0"));
        b.write();
        // The list already holds the message of the read, so only the last entry belongs to the
        // writing.
        QCOMPARE(b.prompts->messages.last(), QString::fromUtf8("Успешно записано."));
        QCOMPARE(b.sim.storedSettings(), distinctSettings());
    }

    void noPortChosenSendsNothing_data()
    {
        QTest::addColumn<bool>("reading");
        QTest::newRow("read") << true;
        QTest::newRow("write") << false;
    }
    void noPortChosenSendsNothing()
    {
        QFETCH(bool, reading);
        Bench b;
        START_READER_BENCH(b);
        b.portBox()->setEditText(QString());
        b.tabs()->setCurrentIndex(4);
        reading ? b.read() : b.write();
        QCOMPARE(b.prompts->messages, QStringList{QString::fromUtf8("Устройство не выбрано.")});
        // A read goes to the first tab even when it is refused for want of a port, while a writing
        // leaves the user's tab alone.
        QCOMPARE(b.tabs()->currentIndex(), reading ? 0 : 4);
        // Gives bytes sent by mistake time to reach the simulator; checked at once, an empty
        // record would prove little.
        QTest::qWait(50);
        QCOMPARE(b.sim.receivedBytes(), std::string());
    }

    // One value of 300 bytes, over the limit of 250, stops the whole writing before its first
    // command, although ten commands would go out ahead of ZNOC.
    void overLongValueIsRefusedUnsent()
    {
        Bench b;
        START_READER_BENCH(b);
        b.edit("noCardField")->setText(QString(300, QLatin1Char('n')));
        b.write();
        QCOMPARE(b.prompts->messages,
                 QStringList{
                     QString::fromUtf8("Слишком длинное значение: NOC (300 байт, не более 250).")});
        QTest::qWait(50);
        QCOMPARE(b.sim.receivedBytes(), std::string());
        QVERIFY(!b.window->line().isOpen());
    }

    // No value holding CR, LF, TAB or NUL is sent: the writing is refused before the port
    // opens, naming the field by its caption.
    void controlByteIsRefusedUnsent_data()
    {
        // Names the way the control character gets in: typed into a plain field, typed under a
        // family tab that is no longer shown, or reported by the reader itself.
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("message");
        QTest::newRow("TAB in the no-card text")
            << "noCardField"
            << QString::fromUtf8(
                   "Поле «Карта убрана» содержит управляющий символ TAB, который нельзя "
                   "передать считывателю. Запишите его как \\t (обратная косая черта и t).");
        QTest::newRow("CR in the Mifare format, not the tab shown")
            << "Mifare"
            << QString::fromUtf8(
                   "Поле «Строка формата, Mifare» содержит управляющий символ CR, который "
                   "нельзя передать считывателю. Запишите его как \\r (обратная косая "
                   "черта и r).");
        QTest::newRow("LF the reader reported in its HID arguments")
            << "reader"
            << QString::fromUtf8(
                   "Поле «Аргументы, HID» содержит управляющий символ LF, который нельзя "
                   "передать считывателю. Запишите его как \\n (обратная косая черта и n).");
    }
    void controlByteIsRefusedUnsent()
    {
        QFETCH(QString, where);
        QFETCH(QString, message);
        Bench b;
        START_READER_BENCH(b);
        if (where == "noCardField") {
            // This is a real TAB character. The written form the message recommends, a backslash
            // and a t, is ordinary text.
            b.edit("noCardField")->setText(QStringLiteral("No\tCard"));
        } else if (where == "Mifare") {
            b.tabs()->setCurrentIndex(2);
            b.edit("formatField")->setText(QStringLiteral("MF %d\r"));
            // Going back to the first tab takes the bad format out of the editor, so the refusal
            // must come from checking the stored entries of all families and not just the visible
            // texts.
            b.tabs()->setCurrentIndex(0);
        } else {
            // The value holds a real LF. The read accepts it and reports success; the refusal
            // comes only when the value would be written back.
            b.sim.setSettings({{"ZARH", "b0\nb1"}});
            b.read();
            QCOMPARE(b.prompts->messages, QStringList{QString::fromUtf8("Настройки прочитаны.")});
            // Drops the message of the read, so that the comparison below sees the refusal alone.
            b.prompts->messages.clear();
        }
        // Clears the command the read sent, without which the later check for no bytes at all
        // would fail in the "reader" row.
        b.sim.clearRecord();
        b.write();
        QCOMPARE(b.prompts->messages, QStringList{message});
        QTest::qWait(50);
        QCOMPARE(b.sim.receivedBytes(), std::string());
        QVERIFY(!b.window->line().isOpen());
    }

    void portThatDoesNotOpen_data()
    {
        QTest::addColumn<bool>("reading");
        QTest::newRow("read") << true;
        QTest::newRow("write") << false;
    }
    void portThatDoesNotOpen()
    {
        QFETCH(bool, reading);
        Bench b;
        START_READER_BENCH(b);
        // Only the text up to the space is used as the port's name; the expected message shows the
        // path without the remark.
        b.portBox()->setEditText(QStringLiteral("/nonexistent/ttyVANTREL remark"));
        reading ? b.read() : b.write();
        QCOMPARE(b.prompts->messages, QStringList{QString::fromUtf8(
                                          "Ошибка открытия /nonexistent/ttyVANTREL\n"
                                          "Такого порта нет в системе (No such file or directory): "
                                          "проверьте имя порта и подключение считывателя.")});
        QVERIFY(!b.window->line().isOpen());
    }

    // Fields too short to hold their value are skipped like any unusable field; the
    // reading goes on and ends as usual.
    void shortWiegandAndCompatibilityFieldsAreSkipped()
    {
        Bench b;
        START_READER_BENCH(b);
        // Both controls are moved off their fresh values first. A skipped field is then told apart
        // from one that was reset, which would show index 0 and an unchecked box.
        b.get<QComboBox>("wiegandField")->setCurrentIndex(2);
        b.get<QCheckBox>("compatibilityCheck")->setChecked(true);
        // "3" is too short for a Wiegand value and the compatibility value is empty. The valid
        // ZFMT shows that the rest of the reply is still applied.
        b.sim.setSettings({{"ZWGD", "3"}, {"ZDIR", ""}, {"ZFMT", "after"}});
        b.read();
        QCOMPARE(b.prompts->messages, QStringList{QString::fromUtf8("Настройки прочитаны.")});
        QCOMPARE(b.get<QComboBox>("wiegandField")->currentIndex(), 2);
        QVERIFY(b.get<QCheckBox>("compatibilityCheck")->isChecked());
        QCOMPARE(b.edit("formatField")->text(), QStringLiteral("after"));
        QVERIFY(!b.window->line().isOpen());
    }

    // Closing the window ends the wait; nobody is left to be told the reader was silent.
    void closingTheWindowEndsAReadQuietly()
    {
        readersim::Faults faults;
        faults.silentKeys = {"ZGET"};
        Bench b(faults);
        START_READER_BENCH(b);
        b.window->show();
        // Set before the read, since the close has to happen while the read is waiting for an
        // answer that will not come.
        QTimer::singleShot(300, b.window.get(), [&b] { b.window->close(); });
        QElapsedTimer clock;
        clock.start();
        b.read();
        // The bound lies between the close at 300 ms and the 5 s after which a silent reader is
        // given up, so it shows which of the two ended the wait.
        QVERIFY2(clock.elapsed() < 3000, "the read waited on after the window was closed");
        QCOMPARE(b.prompts->messages, QStringList{});
        QVERIFY(!b.window->line().isOpen());
    }

    // While a command waits for the reader the window runs its events, and the other
    // port commands are held off until it ends.
    void windowStaysLiveWithPortCommandsHeldOff_data()
    {
        QTest::addColumn<bool>("reading");
        QTest::newRow("read") << true;
        QTest::newRow("write") << false;
    }
    void windowStaysLiveWithPortCommandsHeldOff()
    {
        QFETCH(bool, reading);
        readersim::Faults faults;
        // With 150 ms before a reply and a probe every 50 ms, even the read's single wait leaves
        // room for the two ticks required below.
        faults.replyDelay = std::chrono::milliseconds{150};
        Bench b(faults);
        START_READER_BENCH(b);
        const char* const portControls[] = {"readButton", "writeButton", "firmwareButton",
                                            "checkButton"};
        int fired = 0;
        // The probe collects names instead of asserting, because a failed QVERIFY inside the
        // lambda would return only from the lambda. The final comparison then also names the
        // controls that were left enabled.
        QStringList enabledDuringWait;
        QTimer probe;
        probe.setInterval(50);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            ++fired;
            for (const char* name : portControls)
                if (b.get<QPushButton>(name)->isEnabled())
                    enabledDuringWait << QLatin1String(name);
            if (b.portBox()->isEnabled())
                enabledDuringWait << QStringLiteral("portField");
        });
        // The job's end gives the controls back; a tick due in the same turn of the event
        // loop would see them given back while the command has already ended.
        QObject::connect(b.window.get(), &vantrel::MainWindow::readerJobEnded, &probe,
                         &QTimer::stop);
        probe.start();
        reading ? b.read() : b.write();
        probe.stop();
        // An empty list of enabled controls proves something only if the probe did run during the
        // wait.
        QVERIFY2(fired >= 2, "the window processed no timer while waiting");
        QCOMPARE(enabledDuringWait, QStringList{});
        // The hold has to end with the command: each control that was checked during the wait must
        // be usable again.
        for (const char* name : portControls)
            QVERIFY(b.get<QPushButton>(name)->isEnabled());
        QVERIFY(b.portBox()->isEnabled());
        QCOMPARE(b.prompts->messages.size(), 1);
    }
};

// The generated main creates the QApplication the widgets need. The .moc file is included because
// the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(ConfigReadWriteTest)
#include "config_read_write_test.moc"
