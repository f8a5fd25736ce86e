// While a command waits for the reader, the other port commands are held off, and closing
// the window ends the wait at once and closes the window once the command has unwound.

#include "support/window_fixture.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#endif

using vantrel::testing::WindowFixture;

namespace {

// A line with nobody on the other end: every command waits for its full timeout.
class SilentLine
{
public:
    SilentLine()
    {
#ifdef Q_OS_UNIX
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
            return;
        if (const char* name = ptsname(master_))
            path_ = QString::fromLocal8Bit(name);
#endif
    }
    ~SilentLine()
    {
#ifdef Q_OS_UNIX
        if (master_ >= 0)
            ::close(master_);
#endif
    }
    QString path() const { return path_; }

private:
    int master_ = -1;
    QString path_;
};

struct HeldOff
{
    bool busy = false;
    QStringList enabled; // port commands still enabled while busy
    bool fileButtonsEnabled = false;
    bool closed = true;
};

} // namespace

class PortCommandsTest : public QObject
{
    Q_OBJECT
private slots:
    void heldOffWhileWaiting_data()
    {
        // The read waits 5 s for its reply, the write 1 s for its first acknowledgement.
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("closeDuringWait");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("write, wait runs out")
            << "Button4" << false << QStringList{"Ошибка установки формата."};
        QTest::newRow("read, window closed during the wait") << "Button3" << true << QStringList{};
    }
    void heldOffWhileWaiting()
    {
        QFETCH(QString, command);
        QFETCH(bool, closeDuringWait);
        QFETCH(QStringList, messages);
        SilentLine line;
        if (line.path().isEmpty())
            QSKIP("no pseudo-terminal on this host");
        WindowFixture f;
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        f.control<QComboBox>("ComboBox1")->setEditText(line.path());

        HeldOff seen;
        QTimer::singleShot(200, f.window.get(), [&] {
            seen.busy = f.window->portBusy();
            for (const char* name : {"Button3", "Button4", "Button5", "Button6", "ComboBox1"})
                if (f.control(name)->isEnabled())
                    seen.enabled << QString::fromLatin1(name);
            seen.fileButtonsEnabled =
                f.control("Button8")->isEnabled() && f.control("Button9")->isEnabled();
            if (closeDuringWait)
                seen.closed = f.window->close();
        });
        QElapsedTimer clock;
        clock.start();
        f.control<QPushButton>(command.toLatin1())->click();
        const qint64 waited = clock.elapsed();

        QVERIFY(seen.busy);
        QCOMPARE(seen.enabled, QStringList{});
        QVERIFY(seen.fileButtonsEnabled);
        QVERIFY(!f.window->portBusy());
        for (const char* name : {"Button3", "Button4", "Button5", "Button6", "ComboBox1"})
            QVERIFY2(f.control(name)->isEnabled(), name);
        QCOMPARE(f.prompts->messages, messages);
        QVERIFY(f.prompts->errors.isEmpty());
        if (closeDuringWait) {
            QVERIFY(!seen.closed); // held until the command has unwound
            QVERIFY2(waited < 4000, qPrintable(QString::number(waited)));
            QTRY_VERIFY_WITH_TIMEOUT(!f.window->isVisible(), 2000);
        } else {
            QVERIFY(waited >= 1000);
            QVERIFY(f.window->isVisible());
        }
    }

    void failedOpenNamesThePort()
    {
        WindowFixture f;
        f.control<QComboBox>("ComboBox1")->setEditText(QStringLiteral("/nonexistent/ttyV0 spare"));
        f.control<QPushButton>("Button3")->click();
        QCOMPARE(f.prompts->messages, QStringList{"Ошибка открытия /nonexistent/ttyV0\nТакого порта нет в системе (No such file or directory): проверьте имя порта и подключение считывателя."});
        QVERIFY(!f.window->portBusy());
        QVERIFY(f.control("Button3")->isEnabled());
    }
};

QTEST_MAIN(PortCommandsTest)
#include "port_commands_test.moc"
