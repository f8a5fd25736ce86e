// While a command waits for the reader, whatever could change what it sends or stall it is
// held off (the other port commands, the file dialogs, and for a read the editors it
// fills). Closing the window ends a read's wait at once; a write first asks, since stopping
// it leaves the reader partly written. The window closes once the command has unwound.

#include "support/window_fixture.h"

#include "app/check_view.h"

#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#ifdef Q_OS_UNIX
#include <memory>

#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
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
    QString path() const
    {
        return path_;
    }

private:
    int master_ = -1;
    QString path_;
};

struct HeldOff
{
    bool busy = false;
    QStringList enabled; // controls still enabled while busy
    bool closed = true;
    // The check view's "Сохранить в файл…": enabled, and whether it opened its dialog.
    bool saveEnabled = true;
    qsizetype dialogsAsked = 0;
};

const QStringList kWatched = {
    "readButton",  "writeButton",  "firmwareButton",     "checkButton",    "saveButton",
    "loadButton",  "portField",    "familyTabs",         "formatField",    "argumentsField",
    "noCardField", "wiegandField", "compatibilityCheck", "byteOrderField", "testDataField"};

enum Close { NoClose, CloseAtOnce, CloseRefused, CloseConfirmed };

} // namespace

class PortCommandsTest : public QObject
{
    Q_OBJECT
private slots:
    void heldOffWhileWaiting_data()
    {
        // The read waits 5 s for its reply, the write 1 s for its first acknowledgement.
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("close");
        QTest::addColumn<QStringList>("stillEnabled");
        QTest::addColumn<QStringList>("messages");
        const QStringList settingsEditors = {"familyTabs",     "formatField",  "argumentsField",
                                             "noCardField",    "wiegandField", "compatibilityCheck",
                                             "byteOrderField", "testDataField"};
        // "%1" is the line's path.
        const QString writeFailed =
            QString::fromUtf8("Ошибка установки формата.\nСчитыватель на порту %1 не подтвердил "
                              "настройку «Строка формата, "
                              "Default»: проверьте его питание и подключение и запишите настройки "
                              "снова.\nСчитыватель получил "
                              "настройки лишь частично, и они не сохранены в его памяти.");
        QTest::newRow("write, wait runs out")
            << "writeButton" << int(NoClose) << settingsEditors << QStringList{writeFailed};
        QTest::newRow("write, close asked and refused: the write goes on")
            << "writeButton" << int(CloseRefused) << settingsEditors << QStringList{writeFailed};
        QTest::newRow("write, close asked and confirmed")
            << "writeButton" << int(CloseConfirmed) << settingsEditors << QStringList{};
        QTest::newRow("read, window closed during the wait")
            << "readButton" << int(CloseAtOnce) << QStringList{"testDataField"} << QStringList{};
    }
    void heldOffWhileWaiting()
    {
        QFETCH(QString, command);
        QFETCH(int, close);
        QFETCH(QStringList, stillEnabled);
        QFETCH(QStringList, messages);
        SilentLine line;
        if (line.path().isEmpty())
            QSKIP("no pseudo-terminal on this host");
        WindowFixture f;
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        f.control<QComboBox>("portField")->setEditText(line.path());

        HeldOff seen;
        QTimer::singleShot(200, f.window.get(), [&] {
            seen.busy = f.window->portBusy();
            for (const QString& name : kWatched)
                if (f.control(name.toLatin1())->isEnabled())
                    seen.enabled << name;
            // Its dialog would stall the command as Save's and Load's would.
            const std::unique_ptr<QMenu> menu(f.window->checkView().createContextMenu());
            seen.saveEnabled = menu->findChild<QAction*>(QStringLiteral("saveAction"))->isEnabled();
            const qsizetype dialogsBefore = f.prompts->filters.size();
            f.window->checkView().saveToFile();
            seen.dialogsAsked = f.prompts->filters.size() - dialogsBefore;
            if (close != NoClose)
                seen.closed = f.window->close();
            if (f.prompts->pendingAnswer && (close == CloseRefused || close == CloseConfirmed))
                f.prompts->pendingAnswer(close == CloseConfirmed);
        });
        QElapsedTimer clock;
        clock.start();
        f.control<QPushButton>(command.toLatin1())->click();
        const qint64 waited = clock.elapsed();

        QVERIFY(seen.busy);
        QCOMPARE(seen.enabled, stillEnabled);
        QVERIFY(!seen.saveEnabled);
        QCOMPARE(seen.dialogsAsked, 0);
        {
            const std::unique_ptr<QMenu> menu(f.window->checkView().createContextMenu());
            QVERIFY(menu->findChild<QAction*>(QStringLiteral("saveAction"))->isEnabled());
        }
        QVERIFY(!f.window->portBusy());
        for (const QString& name : kWatched)
            QVERIFY2(f.control(name.toLatin1())->isEnabled(), qPrintable(name));
        for (QString& message : messages)
            message = message.arg(line.path());
        QCOMPARE(f.prompts->messages, messages);
        QVERIFY(f.prompts->errors.isEmpty());
        // Only a write asks before it is stopped.
        QCOMPARE(f.prompts->questions.size(),
                 (close == CloseRefused || close == CloseConfirmed) ? 1 : 0);
        if (close == CloseAtOnce || close == CloseConfirmed) {
            QVERIFY(!seen.closed); // held until the command has unwound
            // Ended at the close, well before the wait would have run out (5 s for the
            // read; for the write, 200 ms of opening and then 1 s).
            QVERIFY2(waited < (command == "readButton" ? 4000 : 1100),
                     qPrintable(QString::number(waited)));
            QTRY_VERIFY_WITH_TIMEOUT(!f.window->isVisible(), 5000);
        } else {
            QVERIFY(waited >= 1000);
            QVERIFY(f.window->isVisible());
        }
    }

    // A network connect that gets no answer (a server whose queue of connections is full
    // drops every new one): closing the window ends the connect at once instead of after
    // the connect's 3 s, and says nothing more.
    void closeDuringNetworkConnect()
    {
        const int server = ::socket(AF_INET, SOCK_STREAM, 0);
        QVERIFY(server >= 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        QCOMPARE(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        QCOMPARE(::listen(server, 0), 0);
        socklen_t length = sizeof address;
        QCOMPARE(::getsockname(server, reinterpret_cast<sockaddr*>(&address), &length), 0);
        // Connections nobody accepts fill the queue, until a new one is left unanswered.
        std::vector<int> queued;
        bool hangs = false;
        for (int i = 0; i < 16 && !hangs; ++i) {
            const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            // Non-blocking: the connect is still under way, and poll says whether it ends.
            (void)::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
            pollfd done{client, POLLOUT, 0};
            hangs = ::poll(&done, 1, 300) == 0;
            if (hangs)
                ::close(client);
            else
                queued.push_back(client);
        }
        if (!hangs)
            QSKIP("this host answers every connection to a full queue");

        WindowFixture f;
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        f.control<QComboBox>("portField")
            ->setEditText(QStringLiteral("tcp://127.0.0.1:%1").arg(ntohs(address.sin_port)));
        bool busy = false;
        QTimer::singleShot(400, f.window.get(), [&] {
            busy = f.window->portBusy();
            f.window->close();
        });
        QElapsedTimer clock;
        clock.start();
        f.control<QPushButton>("readButton")->click();
        const qint64 waited = clock.elapsed();
        QVERIFY(busy);
        // 200 ms of opening steps and the 200 ms before the close; never the 3 s.
        QVERIFY2(waited < 2000, qPrintable(QString::number(waited)));
        QTRY_VERIFY_WITH_TIMEOUT(!f.window->isVisible(), 5000);
        QCOMPARE(f.prompts->messages, QStringList{});
        for (const int client : queued)
            ::close(client);
        ::close(server);
    }

    void failedOpenNamesThePort()
    {
        WindowFixture f;
        f.control<QComboBox>("portField")->setEditText(QStringLiteral("/nonexistent/ttyV0 spare"));
        f.control<QPushButton>("readButton")->click();
        QCOMPARE(
            f.prompts->messages,
            QStringList{"Ошибка открытия /nonexistent/ttyV0\nТакого порта нет в системе (No such "
                        "file or directory): проверьте имя порта и подключение считывателя."});
        QVERIFY(!f.window->portBusy());
        QVERIFY(f.control("readButton")->isEnabled());
    }

    // A malformed network name is refused as typed, naming what is wrong, before any port
    // is opened; whichever command was asked for.
    void malformedNetworkNameSaysWhatIsWrong_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("line");
        QTest::newRow("port 65536, read") << "tcp://127.0.0.1:65536"
                                          << "readButton"
                                          << "Порт 65536 вне диапазона 1-65535.";
        QTest::newRow("port 0, write") << "rfc2217://127.0.0.1:0"
                                       << "writeButton"
                                       << "Порт 0 вне диапазона 1-65535.";
        QTest::newRow("no port, check view") << "tcp://127.0.0.1"
                                             << "checkButton"
                                             << "Не указан номер порта: tcp://УЗЕЛ:ПОРТ.";
        QTest::newRow("not hex in brackets, read") << "tcp://[zz::1]:7001"
                                                   << "readButton"
                                                   << "[zz::1] — не адрес IPv6.";
        QTest::newRow("a path after the port, write")
            << "tcp://127.0.0.1:7001/dev/ttyS0"
            << "writeButton"
            << "После номера порта лишнее «/dev/ttyS0»: у сетевого порта нет пути.";
        QTest::newRow("IPv6 without brackets, read")
            << "tcp://::1:7001"
            << "readButton"
            << "Адрес IPv6 пишется в квадратных скобках: tcp://[::1]:ПОРТ.";
        QTest::newRow("another scheme, read")
            << "telnet://127.0.0.1:23"
            << "readButton"
            << "Такого вида порта нет (telnet://): сетевой порт задаётся в виде tcp://УЗЕЛ:ПОРТ "
               "или "
               "rfc2217://УЗЕЛ:ПОРТ, внутри TLS — tls://УЗЕЛ:ПОРТ или rfc2217+tls://УЗЕЛ:ПОРТ.";
    }
    void malformedNetworkNameSaysWhatIsWrong()
    {
        QFETCH(QString, name);
        QFETCH(QString, button);
        QFETCH(QString, line);
        WindowFixture f;
        f.control<QComboBox>("portField")->setEditText(name);
        f.control<QPushButton>(button.toLatin1().constData())->click();
        QCOMPARE(f.prompts->messages, QStringList{"Ошибка открытия " + name + "\n" + line});
        QVERIFY(!f.window->portBusy());
        QVERIFY(f.control(button.toLatin1().constData())->isEnabled());
    }
};

QTEST_MAIN(PortCommandsTest)
#include "port_commands_test.moc"
