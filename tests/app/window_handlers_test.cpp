// Start-up, the port search and the handling of errors that escape a handler.

#include "link/port_search.h"
#include "support/window_fixture.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFileInfo>
#include <QProcess>

#include <stdexcept>

using vantrel::testing::WindowFixture;

namespace {

QStringList items(const QComboBox* box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

// A port list that the test changes between searches.
struct HostPorts
{
    QStringList now;
    int searches = 0;
    std::function<QStringList()> source()
    {
        return [this] {
            ++searches;
            return now;
        };
    }
};

} // namespace

class WindowHandlersTest : public QObject
{
    Q_OBJECT
private slots:
    void startUpWithoutPorts()
    {
        HostPorts host;
        WindowFixture f(host.source());
        auto* ports = f.control<QComboBox>("portField");
        QCOMPARE(host.searches, 1);
        QCOMPARE(ports->count(), 0);
        QCOMPARE(ports->currentText(), QString());
        QCOMPARE(f.resultBox()->toPlainText(),
                 QStringLiteral("11 22 33 44 55 66 77 88\nNo Card\n"));
        QVERIFY(f.prompts->errors.isEmpty());
        QVERIFY(f.prompts->messages.isEmpty());
    }

    // The list holds the host's names as given: in the host's order, duplicates and empty
    // names included, and nothing selected.
    void search_data()
    {
        QTest::addColumn<QStringList>("hostPorts");
        QTest::newRow("none") << QStringList{};
        QTest::newRow("one port selects nothing") << QStringList{"COM1"};
        QTest::newRow("host order, not sorted") << QStringList{"COM10", "COM3", "COM1"};
        QTest::newRow("duplicates and empty") << QStringList{"COM1", "COM1", ""};
        QTest::newRow("paths") << QStringList{"/dev/ttyS0", "/dev/ttyUSB0"};
    }
    void search()
    {
        QFETCH(QStringList, hostPorts);
        HostPorts host;
        host.now = hostPorts;
        WindowFixture f(host.source());
        auto* ports = f.control<QComboBox>("portField");
        QCOMPARE(items(ports), hostPorts);
        QCOMPARE(ports->currentIndex(), -1);
        QCOMPARE(ports->currentText(), QString());

        // A chosen port, then the search again (the button, then the drop-down).
        ports->setEditText(QStringLiteral("COM7 reader"));
        host.now << QStringLiteral("COM9");
        f.window->searchPorts();
        QCOMPARE(items(ports), host.now);
        QCOMPARE(ports->currentText(), QString());

        // The drop-down rebuilds the list and keeps what was typed.
        ports->setEditText(QStringLiteral("COM7"));
        host.now = QStringList{QStringLiteral("COM2")};
        ports->showPopup();
        QCOMPARE(host.searches, 3);
        QCOMPARE(items(ports), host.now);
        QCOMPARE(ports->currentText(), QStringLiteral("COM7"));
        QCOMPARE(ports->currentIndex(), -1);
        ports->hidePopup();
        QVERIFY(f.prompts->errors.isEmpty());
    }

    // The open list shows every name whole, however much longer than the field: the
    // network names of one server differ only at their ends.
    void longNamesShownWhole()
    {
        HostPorts host;
        host.now = {QStringLiteral("ttyS0"), QStringLiteral("rfc2217://192.168.100.200:27105"),
                    QStringLiteral("rfc2217://192.168.100.200:27106")};
        WindowFixture f(host.source());
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        auto* ports = f.control<QComboBox>("portField");
        ports->showPopup();
        QAbstractItemView* list = ports->view();
        QTRY_VERIFY(list->isVisible());
        for (int row = 0; row < ports->count(); ++row) {
            const QModelIndex index = list->model()->index(row, 0);
            // What the item's drawing needs for its whole text, margins included.
            const int needed = list->sizeHintForIndex(index).width();
            QVERIFY2(list->visualRect(index).width() >= needed,
                     qPrintable(QStringLiteral("%1 is cut: %2 px shown of %3 px")
                                    .arg(ports->itemText(row))
                                    .arg(list->visualRect(index).width())
                                    .arg(needed)));
            QVERIFY(list->viewport()->rect().contains(list->visualRect(index)));
        }
        // The field keeps the window's width.
        QCOMPARE(ports->width(), 137);
        ports->hidePopup();
    }

    // An error that escapes a handler is shown with its message and the window goes on.
    void escapingErrorIsShown_data()
    {
        QTest::addColumn<bool>("standardError");
        QTest::addColumn<QString>("shown");
        QTest::newRow("standard error")
            << true << QStringLiteral("Invalid data type for 'Serial0'");
        QTest::newRow("anything else") << false << QString();
    }
    void escapingErrorIsShown()
    {
        QFETCH(bool, standardError);
        QFETCH(QString, shown);
        bool fail = false;
        WindowFixture f([&]() -> QStringList {
            if (!fail)
                return {QStringLiteral("COM1")};
            if (standardError)
                throw std::runtime_error("Invalid data type for 'Serial0'");
            throw 42;
        });
        fail = true;
        auto* ports = f.control<QComboBox>("portField");
        ports->showPopup();
        ports->hidePopup();
        QCOMPARE(f.prompts->errors, QStringList{shown});

        f.edit("noCardField")->setText(QStringLiteral("Next"));
        QCOMPARE(f.resultBox()->toPlainText(), QStringLiteral("11 22 33 44 55 66 77 88\nNext"));
    }

    // A value of the device map that is not text: the ports read before it stay listed and
    // the error is shown.
    void searchKeepsPortsBeforeABadValue()
    {
        bool fail = false;
        WindowFixture f([&]() -> QStringList {
            if (!fail)
                return {};
            throw vantrel::PortSearchError("Invalid data type for 'Serial2'", {"COM1", "COM3"});
        });
        fail = true;
        auto* ports = f.control<QComboBox>("portField");
        ports->showPopup();
        ports->hidePopup();
        QCOMPARE(items(ports), (QStringList{"COM1", "COM3"}));
        QCOMPARE(f.prompts->errors, QStringList{QStringLiteral("Invalid data type for 'Serial2'")});
    }

    // The creation handler fails in the search: the error is shown, the window is built
    // all the same and answers input.
    void failedSearchAtStartUp()
    {
        WindowFixture f([]() -> QStringList { throw std::runtime_error("no device map"); });
        QCOMPARE(f.prompts->errors, QStringList{QStringLiteral("no device map")});
        QCOMPARE(f.control<QComboBox>("portField")->count(), 0);
        f.edit("noCardField")->setText(QStringLiteral("Ready"));
        QCOMPARE(f.resultBox()->toPlainText(), QStringLiteral("11 22 33 44 55 66 77 88\nReady"));
    }

    // Without any display the program says how to get one, in one line, instead of Qt's
    // abort message.
    void startWithoutDisplay()
    {
        const QString program = qEnvironmentVariable("VANTREL_BINARY_DIR") +
                                QStringLiteral("/src/app/vantrel-configurator");
        if (!QFileInfo(program).isExecutable())
            QSKIP("the program is not built in this tree");
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        run.setProcessEnvironment(env);
        run.start(program, {});
        QVERIFY(run.waitForFinished(10000));
        QCOMPARE(run.exitStatus(), QProcess::NormalExit);
        QVERIFY(run.exitCode() != 0);
        const QStringList lines = QString::fromLocal8Bit(run.readAllStandardError())
                                      .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().contains(QStringLiteral("xvfb-run")), qPrintable(lines.first()));
    }

    void idleWindowClosesAtOnce()
    {
        WindowFixture f;
        f.window->show();
        QVERIFY(!f.window->portBusy());
        QVERIFY(f.window->close());
        QVERIFY(!f.window->isVisible());
    }
};

QTEST_MAIN(WindowHandlersTest)
#include "window_handlers_test.moc"
