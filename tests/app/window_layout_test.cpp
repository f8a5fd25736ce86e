// The window as the technician first sees it: every control where it belongs, with its
// caption or default text, and the tab order.

#include "support/window_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>

using vantrel::testing::WindowFixture;

namespace {

// Each kind of control yields the text a user would see, so one column can serve all rows of
// controls_data(). For a line edit this is the displayed text, for a combo box the current entry.
QString shownText(QWidget* w)
{
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text();
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->displayText();
    if (auto* g = qobject_cast<QGroupBox*>(w))
        return g->title();
    if (auto* c = qobject_cast<QComboBox*>(w))
        return c->currentText();
    if (auto* m = qobject_cast<QPlainTextEdit*>(w))
        return m->toPlainText();
    // Controls without a text of their own, such as the progress bar and the tab area, give an
    // empty string, and their rows expect "".
    return QString();
}

} // namespace

// No translation is installed in this program, so the Russian source texts are expected. Each slot
// and each data row builds a fresh window, so no row sees changes made by another.
class WindowLayoutTest : public QObject
{
    Q_OBJECT
private slots:
    void window()
    {
        WindowFixture f;
        QCOMPARE(f.window->windowTitle(), QStringLiteral("Vantrel  Конфигуратор"));
        QCOMPARE(f.window->objectName(), QStringLiteral("Form1"));
        // Size, minimum and maximum are all 492 by 483: the window cannot be resized, which is
        // what lets the other tests use fixed positions.
        QCOMPARE(f.window->size(), QSize(492, 483));
        QCOMPARE(f.window->minimumSize(), QSize(492, 483));
        QCOMPARE(f.window->maximumSize(), QSize(492, 483));
        QCOMPARE(f.window->font().pointSize(), 8);
        // Only the first family of the list is checked, the one asked for; the font actually drawn
        // may differ where Tahoma is not installed.
        QCOMPARE(f.window->font().families().value(0), QStringLiteral("Tahoma"));
    }

    void controls_data()
    {
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QRect>("geometry"); // width/height 0: a label that sizes itself
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("shown");

        // The control's object name is also the row's tag: controls() reads it back with
        // currentDataTag() to find the widget, so a row must be named exactly like its control.
        const auto row = [](const char* name, const char* parent, const char* cls, QRect geo,
                            const QString& text, bool shown = true) {
            QTest::newRow(name) << QString::fromLatin1(parent) << QString::fromLatin1(cls) << geo
                                << text << shown;
        };
        row("portLabel", "Form1", "QLabel", {8, 11, 0, 0}, "COM порт:");
        row("portField", "Form1", "QComboBox", {68, 8, 137, 21}, "");
        row("firmwareButton", "Form1", "QPushButton", {214, 8, 75, 25}, "Прошивка");
        row("firmwareProgressBar", "Form1", "QProgressBar", {298, 8, 187, 25}, "");
        row("settingsGroup", "Form1", "QGroupBox", {4, 51, 481, 422}, "Настройки");
        row("readButton", "settingsGroup", "QPushButton", {8, 23, 75, 25}, "Прочитать");
        row("writeButton", "settingsGroup", "QPushButton", {8, 54, 75, 25}, "Записать");
        row("compatibilityCheck", "settingsGroup", "QCheckBox", {102, 27, 177, 17},
            "Режим совместимости");
        row("wiegandField", "settingsGroup", "QComboBox", {102, 58, 125, 21}, "Wiegand 26");
        row("byteOrderField", "settingsGroup", "QLineEdit", {262, 58, 115, 21}, "0-1-2-3-4-5-6-7");
        row("loadButton", "settingsGroup", "QPushButton", {396, 23, 75, 25}, "Загрузить");
        row("saveButton", "settingsGroup", "QPushButton", {396, 54, 75, 25}, "Сохранить");
        row("formatGroup", "settingsGroup", "QGroupBox", {8, 85, 463, 292}, "Формат вывода");
        // This group has the same parent and rectangle as formatGroup: the two views share one
        // place, and only the format view is visible at first.
        row("checkGroup", "settingsGroup", "QGroupBox", {8, 85, 463, 292}, "Проверка", false);
        row("checkButton", "settingsGroup", "QPushButton", {210, 386, 75, 25}, "Проверка");
        row("testDataLabel", "formatGroup", "QLabel", {25, 25, 0, 0}, "Тестовые данные:");
        row("testDataField", "formatGroup", "QLineEdit", {126, 22, 327, 21},
            "11 22 33 44 55 66 77 88");
        // The class check accepts subclasses, so "QWidget" here only says that the control is some
        // widget.
        row("familyTabs", "formatGroup", "QWidget", {6, 49, 454, 94}, "");
        row("formatLabel", "familyTabs", "QLabel", {18, 34, 0, 0}, "Строка формата:");
        row("formatField", "familyTabs", "QLineEdit", {108, 31, 339, 21},
            R"(%02X %02X %02X %02X %02X %02X %02X %02X\r\n)");
        // Raw strings keep the backslashes as typed, here and in the format and no-card fields.
        row("argumentsLabel", "familyTabs", "QLabel", {46, 67, 0, 0}, "Аргументы:");
        row("argumentsField", "familyTabs", "QLineEdit", {108, 62, 339, 21},
            "b0 b1 b2 b3 b4 b5 b6 b7");
        row("noCardLabel", "formatGroup", "QLabel", {46, 164, 0, 0}, "Карта убрана:");
        row("noCardField", "formatGroup", "QLineEdit", {126, 161, 327, 21}, R"(No Card\r\n)");
        row("resultLabel", "formatGroup", "QLabel", {63, 224, 0, 0}, "Результат:");
        row("resultBox", "formatGroup", "QPlainTextEdit", {126, 196, 327, 72},
            "11 22 33 44 55 66 77 88\nNo Card\n");
        // A child of a hidden group is itself not visible, so both controls of the check view
        // expect false.
        row("checkPortLabel", "checkGroup", "QLabel", {10, 18, 0, 0}, "COM порт:", false);
        row("checkOutput", "checkGroup", "QPlainTextEdit", {10, 37, 441, 242}, "", false);
    }
    void controls()
    {
        QFETCH(QString, parent);
        QFETCH(QString, className);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        QFETCH(bool, shown);
        WindowFixture f;
        // isVisible() is false for every child until the window itself is shown, so without this
        // step the rows with shown = true would fail.
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));

        QWidget* w = f.control(QTest::currentDataTag());
        QVERIFY(w->inherits(className.toLatin1()));
        QCOMPARE(w->parentWidget()->objectName(), parent);
        // Positions are relative to the parent. testDataField at (126, 22) lies in formatGroup at
        // (8, 85) inside settingsGroup at (4, 51), which puts it at (138, 158) in the window.
        QCOMPARE(w->pos(), geometry.topLeft());
        // A width of 0 marks a label whose size depends on the font; only its position is fixed
        // here, and labelsFitBeforeTheirFields() checks its size.
        if (geometry.width() > 0)
            QCOMPARE(w->size(), geometry.size());
        QCOMPARE(shownText(w), text);
        QCOMPARE(w->isVisible(), shown);
    }

    // Labels size themselves; with the window's font each one must end before the field it
    // names, or its caption is cut off.
    void labelsFitBeforeTheirFields_data()
    {
        // The tag is the label and the column is the field it names, which is always to the right
        // of it.
        QTest::addColumn<QString>("field");
        QTest::newRow("portLabel") << "portField";
        QTest::newRow("testDataLabel") << "testDataField";
        QTest::newRow("formatLabel") << "formatField";
        QTest::newRow("argumentsLabel") << "argumentsField";
        QTest::newRow("noCardLabel") << "noCardField";
        QTest::newRow("resultLabel") << "resultBox";
    }
    void labelsFitBeforeTheirFields()
    {
        QFETCH(QString, field);
        WindowFixture f;
        auto* label = f.control<QLabel>(QTest::currentDataTag());
        QWidget* named = f.control(field.toLatin1());
        // The label must have exactly the size its text asks for. If it were narrower, the check
        // below could pass while the caption is cut.
        QCOMPARE(label->size(), label->sizeHint());
        // right() is the last column inside the label, x + width - 1. portLabel starts at 8 and
        // its field at 68, so the label may be up to 60 wide: 8 + 60 - 1 = 67, which is still less
        // than 68.
        QVERIFY2(label->geometry().right() < named->x(),
                 qPrintable(QStringLiteral("%1 ends at %2, %3 starts at %4")
                                .arg(label->objectName())
                                .arg(label->geometry().right())
                                .arg(field)
                                .arg(named->x())));
    }

    void settingsControls()
    {
        WindowFixture f;
        auto* wiegand = f.control<QComboBox>("wiegandField");
        QVERIFY(!wiegand->isEditable());
        QStringList items;
        for (int i = 0; i < wiegand->count(); ++i)
            items << wiegand->itemText(i);
        // The order is checked as well as the names, and the first entry is the one
        // controls_data() expects to be selected.
        QCOMPARE(items, (QStringList{"Wiegand 26", "Wiegand 34", "Wiegand 37", "Wiegand 40",
                                     "Wiegand 42", "Wiegand 50", "Wiegand 58"}));
        QVERIFY(!f.control<QCheckBox>("compatibilityCheck")->isChecked());
        QCOMPARE(f.control<QProgressBar>("firmwareProgressBar")->value(), 0);
        QVERIFY(f.control<QComboBox>("portField")->isEditable());
        // 23 characters are eight two-digit bytes and the seven spaces between them, the length of
        // the default "11 22 33 44 55 66 77 88".
        QCOMPARE(f.edit("testDataField")->maxLength(), 23);
        // 15 characters are eight digits and seven dashes, the length of the default
        // "0-1-2-3-4-5-6-7".
        QCOMPARE(f.edit("byteOrderField")->maxLength(), 15);
        // Both memos wrap long lines at their own width, and they differ only in whether the user
        // may type.
        for (const char* memo : {"resultBox", "checkOutput"}) {
            auto* m = f.control<QPlainTextEdit>(memo);
            // What arrives in the check view is never mixed with typing.
            QCOMPARE(m->isReadOnly(), QByteArray(memo) == "checkOutput");
            QCOMPARE(m->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        }
    }

    void familyTabs()
    {
        WindowFixture f;
        // The bar has its own object name, apart from the familyTabs area that holds the fields.
        auto* bar = f.control<QTabBar>("familyTabsBar");
        QStringList captions;
        for (int i = 0; i < bar->count(); ++i)
            captions << bar->tabText(i);
        QCOMPARE(captions, (QStringList{"Default", "Em Marine", "Mifare", "HID", "iCode"}));
        // The first tab is open at the start, so the default format and arguments checked in
        // controls_data() belong to "Default".
        QCOMPARE(bar->currentIndex(), 0);
    }
};

QTEST_MAIN(WindowLayoutTest)
#include "window_layout_test.moc"
