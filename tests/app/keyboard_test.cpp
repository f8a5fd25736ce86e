// The window from the keyboard alone: Tab and Shift+Tab reach every control in reading
// order (out of the test-data field too, and through the family tabs), and Return or
// Enter presses the focused button as Space does.

#include "support/window_fixture.h"

#include <QApplication>
#include <QGroupBox>
#include <QPushButton>

using vantrel::testing::WindowFixture;

namespace {

// The controls a user sees, by the form's names; focus inside a composite control (the
// port list's edit field, the tab row, a text box's viewport) counts as the control's.
const QStringList kNamed = {
    "portField",   "firmwareButton", "readButton",     "compatibilityCheck", "loadButton",
    "writeButton", "wiegandField",   "byteOrderField", "saveButton",         "testDataField",
    "familyTabs",  "formatField",    "argumentsField", "noCardField",        "resultBox",
    "checkOutput", "checkButton"};

QString focusedControl()
{
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (kNamed.contains(w->objectName()))
            return w->objectName();
    }
    return QStringLiteral("<none>");
}

void showActive(WindowFixture& f)
{
    f.window->show();
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
}

} // namespace

class KeyboardTest : public QObject
{
    Q_OBJECT
private slots:
    // From the first control, one key press after another until the focus is back there.
    void tabChain_data()
    {
        QTest::addColumn<bool>("checkView");
        QTest::addColumn<bool>("backwards");
        QTest::addColumn<QStringList>("chain");
        const QStringList top = {"portField",          "firmwareButton", "readButton",
                                 "compatibilityCheck", "loadButton",     "writeButton",
                                 "wiegandField",       "byteOrderField", "saveButton"};
        const QStringList formatView =
            top + QStringList{"testDataField", "familyTabs", "formatField", "argumentsField",
                              "noCardField",   "resultBox",  "checkButton"};
        const QStringList checkView = top + QStringList{"checkOutput", "checkButton"};
        auto reversed = [](QStringList chain) {
            std::reverse(chain.begin() + 1, chain.end());
            return chain;
        };
        QTest::newRow("format view, Tab") << false << false << formatView;
        QTest::newRow("format view, Shift+Tab") << false << true << reversed(formatView);
        QTest::newRow("check view, Tab") << true << false << checkView;
        QTest::newRow("check view, Shift+Tab") << true << true << reversed(checkView);
    }
    void tabChain()
    {
        QFETCH(bool, checkView);
        QFETCH(bool, backwards);
        QFETCH(QStringList, chain);
        WindowFixture f;
        showActive(f);
        if (checkView)
            f.control<QPushButton>("checkButton")->click(); // no port chosen: it only switches
        QCOMPARE(f.control<QGroupBox>("checkGroup")->isVisible(), checkView);

        f.control(chain.first().toLatin1())->setFocus(Qt::TabFocusReason);
        QStringList visited{focusedControl()};
        for (qsizetype i = 0; i < chain.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab,
                            backwards ? Qt::ShiftModifier : Qt::NoModifier);
            visited << focusedControl();
        }
        QCOMPARE(visited, chain + QStringList{chain.first()});
        // Tab moved on, nothing was typed: the test data and the texts are as they were.
        QCOMPARE(f.edit("testDataField")->text(), QStringLiteral("11 22 33 44 55 66 77 88"));
        QCOMPARE(f.resultBox()->toPlainText(),
                 QStringLiteral("11 22 33 44 55 66 77 88\nNo Card\n"));
    }

    void returnPressesTheFocusedButton_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("key");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<int>("dialogs");
        QTest::addColumn<bool>("checkView");
        const QStringList noDevice{QString::fromUtf8("Устройство не выбрано.")};
        QTest::newRow("Прочитать, Return")
            << "readButton" << int(Qt::Key_Return) << noDevice << 0 << false;
        QTest::newRow("Записать, Enter")
            << "writeButton" << int(Qt::Key_Enter) << noDevice << 0 << false;
        QTest::newRow("Прошивка, Return")
            << "firmwareButton" << int(Qt::Key_Return) << noDevice << 0 << false;
        QTest::newRow("Сохранить, Return")
            << "saveButton" << int(Qt::Key_Return) << QStringList{} << 1 << false;
        QTest::newRow("Загрузить, Enter")
            << "loadButton" << int(Qt::Key_Enter) << QStringList{} << 1 << false;
        QTest::newRow("Проверка, Return")
            << "checkButton" << int(Qt::Key_Return) << QStringList{} << 0 << true;
    }
    void returnPressesTheFocusedButton()
    {
        QFETCH(QString, button);
        QFETCH(int, key);
        QFETCH(QStringList, messages);
        QFETCH(int, dialogs);
        QFETCH(bool, checkView);
        WindowFixture f;
        showActive(f);
        auto* pressed = f.control<QPushButton>(button.toLatin1());
        pressed->setFocus(Qt::TabFocusReason);
        QTest::keyClick(pressed, Qt::Key(key),
                        key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QCOMPARE(f.prompts->messages, messages);
        QCOMPARE(f.prompts->filters.size(), dialogs);
        QCOMPARE(f.control<QGroupBox>("checkGroup")->isVisible(), checkView);
    }
};

QTEST_MAIN(KeyboardTest)
#include "keyboard_test.moc"
