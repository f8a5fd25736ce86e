// A technician's day with the keyboard alone, against the simulated reader: from the port
// field, Return reads, Ctrl+W writes, Ctrl+S saves NAME.CFG, Ctrl+O loads it, F5 turns
// check mode on and off and Ctrl+U loads firmware while the bar counts the blocks and the
// time left. The captions stay as they are; each button's tool tip names its key.
//
// With VANTREL_SCREENSHOT=FILE.png the window is shot mid-upload: under X (xvfb-run with
// QT_QPA_PLATFORM=xcb) the screen as `import` sees it, otherwise the window's own drawing.
#include "common/rom_builder.h"
#include "support/reader_bench.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using vantrel::testing::ReaderBench;

namespace {

constexpr int kBlock = 262;

void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), modifiers);
}

void pressTimes(int times, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    for (int i = 0; i < times; ++i)
        press(key, modifiers);
}

// The compatibility mode's check box is three Tab presses from the port field; Space
// turns it over, and Shift+Tab leads back.
void toggleCompatibilityByKeyboard()
{
    pressTimes(3, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("compatibilityCheck"));
    press(Qt::Key_Space);
    pressTimes(3, Qt::Key_Tab, Qt::ShiftModifier);
}

void shoot(QWidget* window, const QString& path)
{
    if (QGuiApplication::platformName() == QLatin1String("xcb") &&
        QProcess::execute(QStringLiteral("import"),
                          {QStringLiteral("-window"), QStringLiteral("root"), path}) == 0)
        return;
    window->grab().save(path);
}

} // namespace

class ShortcutsTest : public QObject
{
    Q_OBJECT
    vantrel::testing::RomFolder roms_;

private slots:
    void tooltipsNameTheKeys_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("key");
        QTest::newRow("read") << "readButton"
                              << "Прочитать"
                              << "Ctrl+R";
        QTest::newRow("write") << "writeButton"
                               << "Записать"
                               << "Ctrl+W";
        QTest::newRow("save") << "saveButton"
                              << "Сохранить"
                              << "Ctrl+S";
        QTest::newRow("load") << "loadButton"
                              << "Загрузить"
                              << "Ctrl+O";
        QTest::newRow("firmware") << "firmwareButton"
                                  << "Прошивка"
                                  << "Ctrl+U";
        QTest::newRow("check mode") << "checkButton"
                                    << "Проверка"
                                    << "F5";
    }
    void tooltipsNameTheKeys()
    {
        QFETCH(QString, button);
        QFETCH(QString, caption);
        QFETCH(QString, key);
        ReaderBench bench;
        START_READER_BENCH(bench);
        auto* b = bench.get<QPushButton>(button.toLatin1().constData());
        QCOMPARE(b->text(), caption);
        QVERIFY2(b->toolTip().endsWith(QStringLiteral(" (%1)").arg(key)), qPrintable(b->toolTip()));
        // No mnemonic: the caption's letters are not keys.
        QVERIFY(b->shortcut().isEmpty());
    }

    void keyboardOnlyDay()
    {
        readersim::Faults faults;
        // Blocks take their wire time, so that the upload lasts long enough to be watched.
        faults.paceAtWireTime = true;
        ReaderBench bench(faults);
        START_READER_BENCH(bench);
        auto held = bench.sim.settings();
        held["ZWGD"] = "34";
        held["ZFMM"] = "M:%08X\\r\\n";
        bench.sim.setSettings(held);
        QTemporaryDir dir;
        QWidget* window = bench.window.get();
        window->show();
        // Under X without a window manager nobody else gives the window the keyboard.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        // The port list is the field: its edit line types into it.
        QComboBox* portField = bench.portBox();
        const auto inPortField = [portField] {
            QWidget* focus = QApplication::focusWidget();
            return focus == portField || focus == portField->lineEdit();
        };
        auto* compatibility = bench.get<QCheckBox>("compatibilityCheck");
        QStringList& said = bench.prompts->messages;

        // The port field has the focus from the start.
        QVERIFY(inPortField());
        QTest::keyClicks(QApplication::focusWidget(), bench.path());
        QCOMPARE(portField->currentText(), bench.path());
        press(Qt::Key_Return);
        QCOMPARE(said, QStringList{"Настройки прочитаны."});
        QCOMPARE(bench.get<QComboBox>("wiegandField")->currentText(), QStringLiteral("Wiegand 34"));
        QCOMPARE(bench.window->table.formats[2], std::string("M:%08X\\r\\n"));
        QVERIFY(!compatibility->isChecked());

        // Ctrl+W writes what the window shows, the change made by keyboard included.
        said.clear();
        toggleCompatibilityByKeyboard();
        QVERIFY(compatibility->isChecked());
        QVERIFY(inPortField());
        press(Qt::Key_W, Qt::ControlModifier);
        QCOMPARE(said, QStringList{"Успешно записано."});
        auto stored = bench.sim.storedSettings();
        QCOMPARE(stored["ZDIR"], std::string("1"));
        QCOMPARE(stored["ZWGD"], std::string("34"));
        QCOMPARE(stored["ZFMM"], std::string("M:%08X\\r\\n"));

        // Ctrl+S: a name typed without an extension is saved as NAME.CFG.
        said.clear();
        bench.prompts->fileToSave = dir.filePath(QStringLiteral("NAME"));
        press(Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(said, QStringList{});
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("NAME"))));
        QFile saved(dir.filePath(QStringLiteral("NAME.CFG")));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QByteArray file = saved.readAll();
        QVERIFY2(
            file.startsWith(
                R"({"q7_emulation":"1","formats":["%02X %02X %02X %02X %02X %02X %02X %02X\\r\\n","","M:%08X\\r\\n",)"),
            file.constData());

        // Ctrl+O brings the saved settings back.
        toggleCompatibilityByKeyboard();
        QVERIFY(!compatibility->isChecked());
        bench.prompts->fileToOpen = dir.filePath(QStringLiteral("NAME.CFG"));
        press(Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(said, QStringList{});
        QVERIFY(compatibility->isChecked());

        // F5 turns check mode on (listening on the port) and off.
        QVERIFY(inPortField());
        press(Qt::Key_F5);
        QVERIFY(bench.get<QGroupBox>("checkGroup")->isVisible());
        QCOMPARE(bench.get<QPushButton>("checkButton")->text(), QStringLiteral("OK"));
        bench.sim.send("M:11223344\r\n");
        QTRY_VERIFY(bench.get<QPlainTextEdit>("checkOutput")
                        ->toPlainText()
                        .contains(QStringLiteral("M:11223344")));
        press(Qt::Key_F5);
        QVERIFY(bench.get<QGroupBox>("formatGroup")->isVisible());
        QVERIFY(!bench.get<QGroupBox>("checkGroup")->isVisible());
        QCOMPARE(bench.get<QPushButton>("checkButton")->text(), QStringLiteral("Проверка"));
        QCOMPARE(said, QStringList{});

        // Ctrl+R reads, as Return did: the reader holds what Ctrl+W wrote.
        toggleCompatibilityByKeyboard();
        QVERIFY(!compatibility->isChecked());
        press(Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(said, QStringList{"Настройки прочитаны."});
        QVERIFY(compatibility->isChecked());
        QVERIFY(inPortField());
        said.clear();

        // Ctrl+U loads firmware; the bar says how far it is and how long is left. The keys
        // of the other commands do nothing meanwhile.
        const int blocks = 12;
        const QByteArray payload = vantrel::testing::patternedPayload(blocks * kBlock, 7, 3, 251);
        bench.prompts->fileToOpen =
            roms_.write(payload + vantrel::testing::countField(quint32(payload.size() + 4)));
        auto* bar = bench.get<QProgressBar>("firmwareProgressBar");
        QStringList barTexts;
        bool shot = false;
        int keysDuringUpload = 0;
        QTimer watch;
        watch.setInterval(20);
        connect(&watch, &QTimer::timeout, this, [&] {
            if (!bar->isTextVisible())
                return;
            if (barTexts.isEmpty() || barTexts.last() != bar->text())
                barTexts << bar->text();
            if (bar->value() >= blocks / 2 && !shot) {
                shot = true;
                if (qEnvironmentVariableIsSet("VANTREL_SCREENSHOT"))
                    shoot(window, qEnvironmentVariable("VANTREL_SCREENSHOT"));
                for (const auto& [key, modifiers] :
                     std::initializer_list<std::pair<int, Qt::KeyboardModifiers>>{
                         {Qt::Key_R, Qt::ControlModifier},
                         {Qt::Key_W, Qt::ControlModifier},
                         {Qt::Key_U, Qt::ControlModifier},
                         {Qt::Key_F5, Qt::NoModifier},
                         {Qt::Key_Return, Qt::NoModifier}}) {
                    press(key, modifiers);
                    ++keysDuringUpload;
                }
            }
        });
        watch.start();
        press(Qt::Key_U, Qt::ControlModifier);
        watch.stop();
        QCOMPARE(said, QStringList{"Прошивка загружена."});
        QCOMPARE(bench.sim.bootImage(), std::vector<std::uint8_t>(payload.begin(), payload.end()));
        QCOMPARE(keysDuringUpload, 5);
        QVERIFY(bench.get<QGroupBox>("formatGroup")->isVisible());

        // "блок 0 из 12" once the boot-loader answers, then each acknowledged block with the
        // time left, "блок 12 из 12" at the end.
        QCOMPARE(bar->text(), QStringLiteral("блок 12 из 12"));
        QVERIFY2(barTexts.size() >= 4, qPrintable(barTexts.join(QStringLiteral(" | "))));
        QCOMPARE(barTexts.first(), QStringLiteral("блок 0 из 12"));
        const QRegularExpression midway(QStringLiteral("^блок (\\d+) из 12, осталось (\\d+) с$"));
        int lastBlock = 0;
        for (const QString& text : barTexts.mid(1, barTexts.size() - 2)) {
            const auto match = midway.match(text);
            QVERIFY2(match.hasMatch(), qPrintable(text));
            const int block = match.captured(1).toInt();
            QVERIFY(block > lastBlock && block < blocks);
            // At 9600 baud a block takes about 0.28 s: the rest never more than 12 s.
            QVERIFY2(match.captured(2).toInt() >= 1 && match.captured(2).toInt() <= 12,
                     qPrintable(text));
            lastBlock = block;
        }
    }
};

QTEST_MAIN(ShortcutsTest)
#include "shortcuts_test.moc"
