// The per-family table behind the tab strip and its two fields, the test-data key filter,
// and what hostile input in the four preview fields does to the window.

#include "support/window_fixture.h"

#include "app/tab_strip.h"

#include <QSignalSpy>
#include <QTabBar>

using vantrel::testing::WindowFixture;

namespace {

// Works the window's table of five format and argument entries through the widgets a user touches,
// and compares three views of it: the text in the fields, the entries in the table and the number
// of previews. A preview is counted as one textChanged of the result box, so a spy is set up after
// the preparation and before the step under test. The fields show the entry of the selected tab,
// and a change in a field goes to that entry alone; many checks therefore compare the whole table
// and not just the entry concerned. Every test builds a window of its own.
const QString kDefaultFormat = QStringLiteral(R"(%02X %02X %02X %02X %02X %02X %02X %02X\r\n)");
const QString kDefaultArguments = QStringLiteral("b0 b1 b2 b3 b4 b5 b6 b7");

struct Entries
{
    std::array<std::string, 5> formats;
    std::array<std::string, 5> arguments;
};

} // namespace

class FormatTableTest : public QObject
{
    Q_OBJECT
private slots:
    void defaults()
    {
        WindowFixture f;
        QCOMPARE(f.window->table.formats[0],
                 std::string(R"(%02X %02X %02X %02X %02X %02X %02X %02X\r\n)"));
        // The line end is held as typed, a backslash and a letter each: eight conversions of 4
        // characters, seven blanks and the 4 characters of \r\n make 43.
        QCOMPARE(f.window->table.formats[0].size(), std::size_t(43));
        QCOMPARE(f.window->table.arguments[0], std::string("b0 b1 b2 b3 b4 b5 b6 b7"));
        for (int i = 1; i < 5; ++i) {
            QVERIFY(f.window->table.formats[i].empty());
            QVERIFY(f.window->table.arguments[i].empty());
        }
        // Counted the same way: 7 characters of "No Card" and 4 for the escapes as typed.
        QCOMPARE(f.edit("noCardField")->text().size(), 11);
        QVERIFY(f.prompts->errors.isEmpty());
    }

    // Which previews a tab switch runs: one per field whose text really changes.
    void tabSwitch_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("format1"); // entries of tab 1 before the switch
        QTest::addColumn<QString>("arguments1");
        QTest::addColumn<int>("previews");

        QTest::newRow("Default to empty Em Marine: both change") << 0 << 1 << ""
                                                                 << "" << 2;
        // Both fields go from empty to empty, so neither text changes and no preview is due
        // although the tab did change.
        QTest::newRow("Em Marine to Mifare, both empty") << 1 << 2 << ""
                                                         << "" << 0;
        // The arguments equal those of the first tab, so only the format field changes.
        QTest::newRow("only the format differs") << 0 << 1 << "%02X" << kDefaultArguments << 1;
        QTest::newRow("only the arguments differ") << 0 << 1 << kDefaultFormat << "b7" << 1;
        QTest::newRow("same entries") << 0 << 1 << kDefaultFormat << kDefaultArguments << 0;
        QTest::newRow("back to Default from empty HID") << 3 << 0 << ""
                                                        << "" << 2;
    }
    void tabSwitch()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, format1);
        QFETCH(QString, arguments1);
        QFETCH(int, previews);
        WindowFixture f;
        // Written straight into the table while the first tab is selected, so the fields do not
        // show these texts until the tab is switched.
        f.window->table.formats[1] = format1.toStdString();
        f.window->table.arguments[1] = arguments1.toStdString();
        auto* tabs = f.control<QTabBar>("familyTabsBar");
        // Nothing happens here when `from` is 0, the tab already selected.
        tabs->setCurrentIndex(from);
        // Taken after the first switch. The switch under test refills both fields, and a refill
        // stored under the wrong tab would show as a difference from this copy.
        const auto before = f.window->table;

        // Created only now, so that previews run by the first switch are not counted.
        QSignalSpy shown(f.resultBox(), &QPlainTextEdit::textChanged);
        tabs->setCurrentIndex(to);

        QCOMPARE(shown.count(), previews);
        QCOMPARE(f.edit("formatField")->text(), QString::fromStdString(before.formats[to]));
        QCOMPARE(f.edit("argumentsField")->text(), QString::fromStdString(before.arguments[to]));
        QCOMPARE(f.window->table.formats, before.formats);
        QCOMPARE(f.window->table.arguments, before.arguments);
        QVERIFY(f.prompts->errors.isEmpty());
    }

    // Selecting a tab from code without the change handler (as reading the settings does):
    // the fields keep their text, and what is typed next goes to the newly selected entry.
    void silentSelection()
    {
        WindowFixture f;
        auto* strip = f.window->findChild<vantrel::TabStrip*>(QStringLiteral("familyTabs"));
        QVERIFY(strip);
        QSignalSpy shown(f.resultBox(), &QPlainTextEdit::textChanged);
        strip->setCurrentIndexSilently(3);
        QCOMPARE(strip->currentIndex(), 3);
        QCOMPARE(f.control<QTabBar>("familyTabsBar")->currentIndex(), 3);
        QCOMPARE(shown.count(), 0);
        // The field still shows the first tab's format while the fourth tab is selected; the two
        // stay apart until something is typed.
        QCOMPARE(f.edit("formatField")->text(), kDefaultFormat);

        f.edit("argumentsField")->setText(QStringLiteral("b3"));
        QCOMPARE(f.window->table.arguments[3], std::string("b3"));
        // The entry shown before the silent selection must not receive the text: the index that
        // counts is the one current when the field changes.
        QCOMPARE(f.window->table.arguments[0], std::string("b0 b1 b2 b3 b4 b5 b6 b7"));
        QVERIFY(f.window->table.formats[3].empty()); // untouched until formatField changes
    }

    void typingOnMifareChangesOnlyItsEntry()
    {
        WindowFixture f;
        auto* tabs = f.control<QTabBar>("familyTabsBar");
        tabs->setCurrentIndex(2);
        const auto before = f.window->table;
        QSignalSpy shown(f.resultBox(), &QPlainTextEdit::textChanged);
        QTest::keyClicks(f.edit("formatField"), "%02X");

        // The half-typed formats "%", "%0" and "%02" each run a preview too, so the preview has to
        // cope with unfinished conversions.
        QCOMPARE(shown.count(), 4); // one preview per accepted character
        // The expected table is the old one with a single entry replaced, which also catches a
        // write to any of the other four.
        auto expected = before.formats;
        expected[2] = "%02X";
        QCOMPARE(f.window->table.formats, expected);
        QCOMPARE(f.window->table.arguments, before.arguments);

        tabs->setCurrentIndex(0);
        QCOMPARE(f.edit("formatField")->text(), kDefaultFormat);
        QCOMPARE(f.window->table.formats, expected);
        // Leaving the tab and coming back refills the field from the table, so the text seen now
        // is the stored one and not a leftover.
        tabs->setCurrentIndex(2);
        QCOMPARE(f.edit("formatField")->text(), QStringLiteral("%02X"));
    }

    // Texts go into the table as Windows-1251 bytes and come back unchanged.
    void cyrillicRoundTrip_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("format") << "formatField" << QStringLiteral("Карта %02X")
                                << QByteArray("\xCA\xE0\xF0\xF2\xE0 %02X");
        // In Windows-1251 these two letters lie outside the run from 0xC0 to 0xFF that holds the
        // rest of the Russian alphabet, so a conversion by a fixed offset would miss them.
        QTest::newRow("arguments")
            << "argumentsField" << QStringLiteral("b0 ёЁ") << QByteArray("b0 \xB8\xA8");
    }
    void cyrillicRoundTrip()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QByteArray, stored);
        WindowFixture f;
        auto* tabs = f.control<QTabBar>("familyTabsBar");
        // The last tab starts out empty, so setting the text is a real change and is stored.
        tabs->setCurrentIndex(4);
        f.edit(field.toLatin1())->setText(typed);
        const auto& entries =
            field == "formatField" ? f.window->table.formats : f.window->table.arguments;
        QCOMPARE(QByteArray::fromStdString(entries[4]), stored);
        // The detour over the first tab makes the field read its text back from the stored bytes.
        tabs->setCurrentIndex(0);
        tabs->setCurrentIndex(4);
        QCOMPARE(f.edit(field.toLatin1())->text(), typed);
    }

    void emptyingTheFormatStoresAnEmptyEntry()
    {
        WindowFixture f;
        QSignalSpy shown(f.resultBox(), &QPlainTextEdit::textChanged);
        f.edit("formatField")->clear();
        // Emptying is a change like any other: it runs one preview and is stored, and the default
        // format does not come back in its place.
        QCOMPARE(shown.count(), 1);
        QVERIFY(f.window->table.formats[0].empty());
        QVERIFY(f.prompts->errors.isEmpty());
    }

    void eachChangeOfTestDataOrNoCardRunsOnePreview_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::newRow("no-card text") << "noCardField"
                                      << "Gone";
        // All sixteen digits are replaced in one step, so one preview is due and not one per digit
        // or byte.
        QTest::newRow("test data") << "testDataField"
                                   << "AA BB CC DD EE FF 00 11";
    }
    void eachChangeOfTestDataOrNoCardRunsOnePreview()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        WindowFixture f;
        QSignalSpy shown(f.resultBox(), &QPlainTextEdit::textChanged);
        f.edit(field.toLatin1())->setText(text);
        QCOMPARE(shown.count(), 1);
    }

    // The key filter of the test data: digits, lower-case a to f and backspace only.
    void keyFilter_data()
    {
        QTest::addColumn<QChar>("key");
        QTest::addColumn<bool>("accepted");
        for (char c : {'0', '5', '9', 'a', 'c', 'f'})
            QTest::newRow(qPrintable(QStringLiteral("'%1'").arg(c))) << QChar(c) << true;
        QTest::newRow("backspace") << QChar(8) << true;
        // Several of these sit right beside an accepted range and catch a bound that is off by
        // one: '/' and ':' around the digits, '`' and 'g' around a to f.
        for (char c : {'g', 'x', 'z', 'A', 'F', ' ', '.', '-', '_', '/', ':', '`', '@'})
            QTest::newRow(qPrintable(QStringLiteral("'%1'").arg(c))) << QChar(c) << false;
        QTest::newRow("tab") << QChar(9) << false;
        QTest::newRow("carriage return") << QChar(13) << false;
        // Looks like the Latin letter but is another character; the full-width digit below is
        // likewise a digit to Unicode, so a filter built on a general digit test would let it in.
        QTest::newRow("Cyrillic a") << QChar(0x0430) << false;
        QTest::newRow("full-width 1") << QChar(0xFF11) << false;
    }
    void keyFilter()
    {
        QFETCH(QChar, key);
        QFETCH(bool, accepted);
        WindowFixture f;
        // A copy, because the filter changes its argument: a refused key comes back as the zero
        // character, an accepted one unchanged.
        QChar k = key;
        QCOMPARE(f.window->filterTestDataKey(k), accepted);
        QCOMPARE(k, accepted ? key : QChar(0));
    }

    // Typed into the field itself: what ends up shown at the first position.
    void typingTestData_data()
    {
        QTest::addColumn<int>("qtKey");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("a becomes A") << int(Qt::Key_A) << "a"
                                     << "A_ __ __ __ __ __ __ __";
        QTest::newRow("digit") << int(Qt::Key_7) << "7"
                               << "7_ __ __ __ __ __ __ __";
        QTest::newRow("g refused") << int(Qt::Key_G) << "g"
                                   << "__ __ __ __ __ __ __ __";
        QTest::newRow("x refused") << int(Qt::Key_X) << "x"
                                   << "__ __ __ __ __ __ __ __";
        // The capital is refused even though a lower-case letter is shown as one: the filter sees
        // the key before the field turns it into upper case.
        QTest::newRow("upper-case B refused") << int(Qt::Key_B) << "B"
                                              << "__ __ __ __ __ __ __ __";
        QTest::newRow("blank refused") << int(Qt::Key_Space) << " "
                                       << "__ __ __ __ __ __ __ __";
        QTest::newRow("comma refused") << int(Qt::Key_Comma) << ","
                                       << "__ __ __ __ __ __ __ __";
    }
    void typingTestData()
    {
        QFETCH(int, qtKey);
        QFETCH(QString, text);
        QFETCH(QString, shown);
        WindowFixture f;
        QLineEdit* data = f.edit("testDataField");
        // Clearing removes the digits but leaves the blanks between the pairs, so the cursor is
        // put at the first position explicitly.
        data->clear();
        data->setCursorPosition(0);
        const auto modifiers = text.at(0).isUpper() ? Qt::ShiftModifier : Qt::NoModifier;
        // Built by hand so that the key code and the text are exactly those of the row, whatever
        // the keyboard layout.
        QKeyEvent press(QEvent::KeyPress, qtKey, modifiers, text);
        QApplication::sendEvent(data, &press);
        QCOMPARE(data->displayText(), shown);
    }

    void backspaceDeletes()
    {
        WindowFixture f;
        QLineEdit* data = f.edit("testDataField");
        // Sixteen digits and seven blanks make 23, so the cursor stands behind the last digit and
        // backspace takes the second 8.
        data->setCursorPosition(23);
        QTest::keyClick(data, Qt::Key_Backspace);
        QCOMPARE(data->displayText(), QStringLiteral("11 22 33 44 55 66 77 8_"));
    }

    // Hostile input typed or pasted into the four fields: the window stays up, the table
    // follows the fields, and the result box never shows undecodable bytes.
    void hostileInput_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("input");
        const QList<std::pair<const char*, QString>> inputs = {
            {"10000 characters", QString(10000, QLatin1Char('7'))},
            {"10000 conversions", QStringLiteral("%s").repeated(5000)},
            {"control characters", QStringLiteral("\x01\x02\t\r\n\x1b\x7f end")},
            {"lone backslash", QStringLiteral("\\")},
            {"trailing backslash", QStringLiteral("ab\\")},
            {"broken hex escape", QStringLiteral("\\x\\xZ\\x4")},
            {"lone percent", QStringLiteral("%")},
            {"percent run", QStringLiteral("%%%%%")},
            {"huge width", QStringLiteral("%999999999X")},
            {"store through %n", QStringLiteral("%n%n%n")},
            {"outside the code page", QStringLiteral("日本 \U0001F600")},
            {"Cyrillic", QStringLiteral("Привет %02X")},
        };
        // Every input goes into every field, 12 inputs by 4 fields, so 48 rows; the field is part
        // of the row's name to keep the names distinct.
        for (const char* field : {"formatField", "argumentsField", "noCardField", "testDataField"})
            for (const auto& [name, text] : inputs)
                QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(field, name)))
                    << QString::fromLatin1(field) << text;
    }
    void hostileInput()
    {
        QFETCH(QString, field);
        QFETCH(QString, input);
        WindowFixture f;
        QLineEdit* edit = f.edit(field.toLatin1());
        // With everything selected the insertion replaces the old text, so the field holds the
        // hostile input alone.
        edit->selectAll();
        edit->insert(input); // what a paste does
        // Typed after the paste, these leave a conversion and an escape unfinished at the end of
        // any field that takes them.
        QTest::keyClicks(edit, QStringLiteral("%\\"));

        QVERIFY(f.prompts->errors.isEmpty());
        const QString result = f.resultBox()->toPlainText();
        QVERIFY(!result.contains(QChar(0xFFFD)));
        QVERIFY(!result.contains(QChar(0)));
        // One byte per character in the table, whatever the character.
        const auto characters = std::size_t(edit->text().toUcs4().size());
        // The count is in code points: the emoji takes two QChars but must become one byte, so the
        // input outside the code page, 4 characters, and the two typed ones give 6 bytes.
        if (field == "formatField")
            QCOMPARE(f.window->table.formats[0].size(), characters);
        if (field == "argumentsField")
            QCOMPARE(f.window->table.arguments[0].size(), characters);
        // The field has a fixed width: even 10000 digits leave eight pairs and seven blanks.
        if (field == "testDataField")
            QCOMPARE(edit->displayText().size(), 23);

        // The window still answers: a fresh no-card text shows at the end of the result.
        f.edit("formatField")->setText(QStringLiteral("%02X"));
        // All four fields are set again because the row may have spoilt any one of them, and the
        // result depends on all four.
        f.edit("argumentsField")->setText(QStringLiteral("b0"));
        f.edit("testDataField")->setText(QStringLiteral("11 22 33 44 55 66 77 88"));
        f.edit("noCardField")->setText(QStringLiteral("Карта убрана"));
        // b0 is 0x11 and prints as "11"; the format has no line end, so the no-card text follows
        // directly.
        QCOMPARE(f.resultBox()->toPlainText(), QStringLiteral("11Карта убрана"));
    }
};

QTEST_MAIN(FormatTableTest)
#include "format_table_test.moc"
