// The window as started in the locale ctest gives it (LANG, LANGUAGE, LC_ALL): English
// captions and messages when the preferred language is English, the Russian ones
// otherwise (LANG=C among them). VANTREL_EXPECTED_LANGUAGE ("en" or "ru") says which.
// Registered once per locale in tests/CMakeLists.txt.

#include "app/application_identity.h"
#include "app/window_language.h"
#include "support/window_fixture.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

using vantrel::testing::WindowFixture;

namespace {

// Only the exact text "en" counts as English. An unset or misspelt variable would read as Russian
// here, so initTestCase() refuses other values before any comparison relies on this.
bool english()
{
    return qEnvironmentVariable("VANTREL_EXPECTED_LANGUAGE") == QLatin1String("en");
}

// The casts pick the property that holds the caption for each kind of widget. QAbstractButton
// covers push buttons and check boxes alike.
QString shownText(QWidget* w)
{
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text();
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    if (auto* g = qobject_cast<QGroupBox*>(w))
        return g->title();
    // What is left is the window, whose caption is its title. A control of a kind not listed above
    // would give its window title too, usually empty, so a new kind needs its own cast.
    return w->windowTitle();
}

} // namespace

// The language is set once, in initTestCase(), and lasts for the whole run. Each later slot builds
// its own window after that, so captions made during construction already pass through the
// translation.
class WindowLanguageCheck : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        const QString expected = qEnvironmentVariable("VANTREL_EXPECTED_LANGUAGE");
        // A wrong value stops the run here, because a failed initTestCase() keeps the other slots
        // from running.
        QVERIFY2(expected == QLatin1String("en") || expected == QLatin1String("ru"),
                 "VANTREL_EXPECTED_LANGUAGE must be en or ru");
        // As the program starts: the translation first, then the names.
        QCOMPARE(vantrel::installWindowTranslation(), english());
        // namesAgree() later compares the display name with the window's title, so the names have
        // to be set in the language the window uses.
        vantrel::describeApplication();
    }

    // Each row names a control by its object name and gives both captions; the run's language
    // decides which one is compared. The plain literals are read as UTF-8 when they go into the
    // QString columns.
    void captions_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("russian");
        QTest::addColumn<QString>("english");
        // The Russian title has two spaces after the first word and the English one has a single
        // space; both are compared exactly.
        QTest::newRow("window") << "Form1"
                                << "Vantrel  Конфигуратор"
                                << "Vantrel Configurator";
        QTest::newRow("port label") << "portLabel"
                                    << "COM порт:"
                                    << "COM port:";
        QTest::newRow("firmware") << "firmwareButton"
                                  << "Прошивка"
                                  << "Firmware";
        QTest::newRow("settings") << "settingsGroup"
                                  << "Настройки"
                                  << "Settings";
        QTest::newRow("read") << "readButton"
                              << "Прочитать"
                              << "Read";
        QTest::newRow("write") << "writeButton"
                               << "Записать"
                               << "Write";
        QTest::newRow("compatibility") << "compatibilityCheck"
                                       << "Режим совместимости"
                                       << "Compatibility mode";
        QTest::newRow("load") << "loadButton"
                              << "Загрузить"
                              << "Load";
        QTest::newRow("save") << "saveButton"
                              << "Сохранить"
                              << "Save";
        QTest::newRow("format view") << "formatGroup"
                                     << "Формат вывода"
                                     << "Output format";
        QTest::newRow("check view") << "checkGroup"
                                    << "Проверка"
                                    << "Check";
        QTest::newRow("check button") << "checkButton"
                                      << "Проверка"
                                      << "Check";
        QTest::newRow("test data") << "testDataLabel"
                                   << "Тестовые данные:"
                                   << "Test data:";
        QTest::newRow("format") << "formatLabel"
                                << "Строка формата:"
                                << "Format string:";
        QTest::newRow("arguments") << "argumentsLabel"
                                   << "Аргументы:"
                                   << "Arguments:";
        QTest::newRow("no card") << "noCardLabel"
                                 << "Карта убрана:"
                                 << "Card removed:";
        QTest::newRow("result") << "resultLabel"
                                << "Результат:"
                                << "Result:";
        QTest::newRow("check port label") << "checkPortLabel"
                                          << "COM порт:"
                                          << "COM port:";
    }

    void captions()
    {
        QFETCH(QString, control);
        QFETCH(QString, russian);
        QFETCH(QString, english);
        WindowFixture f;
        // "Form1" is the window's own object name, so that row takes the window from the fixture
        // instead of looking for a control inside it.
        QWidget* w =
            control == QLatin1String("Form1") ? f.window.get() : f.control(control.toLatin1());
        // The fetched column `english` hides the function of the same name inside this slot, so
        // the function needs the leading `::`.
        QCOMPARE(shownText(w), ::english() ? english : russian);
    }

    void namesAgree()
    {
        WindowFixture f;
        // Message boxes carry the display name; the window manager shows the caption alone.
        QCOMPARE(QGuiApplication::applicationDisplayName(), f.window->windowTitle());
        // These two names are identifiers, not captions: the same values are expected in the
        // English and the Russian run.
        QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("vantrel-configurator"));
        QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("com.vantrel.Configurator"));
    }

    // What the reader is sent and shows stays as it is in every language.
    void readerTextsUnchanged()
    {
        WindowFixture f;
        // The doubled backslashes put a real backslash before r and n: the field holds the escape
        // as typed text, not a line break.
        QCOMPARE(f.edit("formatField")->text(),
                 QStringLiteral("%02X %02X %02X %02X %02X %02X %02X %02X\\r\\n"));
        QCOMPARE(f.edit("argumentsField")->text(), QStringLiteral("b0 b1 b2 b3 b4 b5 b6 b7"));
        // The sample bytes 11 to 88 run through the eight %02X places, and the typed \r\n then
        // shows as one line break. "No Card" stays English in the Russian run too.
        QCOMPARE(f.resultBox()->toPlainText(),
                 QStringLiteral("11 22 33 44 55 66 77 88\nNo Card\n"));
    }

    // Qt's own texts (standard buttons, file dialogs, context menus) in the window's
    // language. The buttons of the close-during-upload question stand for them all: they
    // come from the same translation.
    void toolkitTexts_data()
    {
        // The button travels as an int, so the rows cast the enumerator to match the column and
        // toolkitTexts() casts it back.
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("russian");
        QTest::addColumn<QString>("english");
        QTest::newRow("yes") << int(QMessageBox::Yes) << QString::fromUtf8("Да") << "Yes";
        QTest::newRow("no") << int(QMessageBox::No) << QString::fromUtf8("Нет") << "No";
        QTest::newRow("cancel") << int(QMessageBox::Cancel) << QString::fromUtf8("Отмена")
                                << "Cancel";
    }

    void toolkitTexts()
    {
        QFETCH(int, button);
        QFETCH(QString, russian);
        QFETCH(QString, english);
        // Only a Russian run depends on qtbase_ru.qm; an English run expects Qt's built-in texts
        // and goes on without the file. Without this skip, a machine lacking the package would
        // report a failure that has nothing to do with the window.
        if (!::english() && !QFileInfo::exists(vantrel::toolkitTranslationFolder() +
                                               QStringLiteral("/qtbase_ru.qm")))
            QSKIP("qtbase_ru.qm is not in Qt's translations folder (Debian package "
                  "qt6-translations-l10n): "
                  "Qt's own texts stay English");
        // The box is never shown. Naming the standard buttons in the constructor is enough to
        // create them with their texts.
        QMessageBox box(QMessageBox::Warning, QString(), QString(),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        QString shown = box.button(QMessageBox::StandardButton(button))->text();
        // Button texts may carry an "&" that marks the shortcut letter, so "&Yes" is compared as
        // "Yes".
        shown.remove(QLatin1Char('&'));
        QCOMPARE(shown, ::english() ? english : russian);
    }

    void message()
    {
        WindowFixture f;
        // Nothing is selected in a new window, so the click ends in a message instead of a
        // reading. The fixture's prompts collect it, and no dialog waits for an answer.
        f.control<QPushButton>("readButton")->click();
        // Comparing with a one-item list also proves that the click gave exactly one message.
        QCOMPARE(f.prompts->messages,
                 QStringList{english() ? QStringLiteral("No device selected.")
                                       : QString::fromUtf8("Устройство не выбрано.")});
    }
};

QTEST_MAIN(WindowLanguageCheck)
#include "window_language_check.moc"
