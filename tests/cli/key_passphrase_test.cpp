// An encrypted client key's passphrase, as vantrel-cli gets it: from the file
// --key-passphrase-file names, from the file VANTREL_KEY_PASSPHRASE_FILE names, or typed at
// the terminal without echo (a pseudo-terminal made here plays it), once a run for each key
// file. Whatever cannot give it (no terminal and no file, a wrong passphrase, a file others
// may read) is refused at load, with the key named, before any connection is made: a
// loopback server counts them.
#include "cli/support/cli_process.h"
#include "common/test_certificates.h"

#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <string>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

using vantrel::testing::CliRun;
using vantrel::testing::kKeyPassphrase;
using vantrel::testing::report;
using vantrel::testing::TestCertificates;

namespace {

constexpr char kPassphraseVariable[] = "VANTREL_KEY_PASSPHRASE_FILE";

// Stands where a device server would: counts the connections and closes each at once.
class CountingServer : public QObject
{
public:
    // No port is given, so the system picks a free one. port() and number() mean something after
    // this has succeeded.
    bool listen() { return server_.listen(QHostAddress::LocalHost); }
    QString port() const { return QStringLiteral("tls://127.0.0.1:%1").arg(number()); }
    quint16 number() const { return server_.serverPort(); }
    int connections() const { return connections_; }

    // The signal arrives while this thread's event loop turns. A test that waited for the program
    // without turning it would count no connections.
    CountingServer()
    {
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied each
            // time. The abort comes before any TLS handshake, so a program that got as far as
            // connecting still fails to open its port and ends with exit code 1 in these tests.
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                ++connections_;
                socket->abort();
                // Deleted from the event loop, since the socket may still be in the middle of its
                // own signals here.
                socket->deleteLater();
            }
        });
    }

private:
    QTcpServer server_;
    int connections_ = 0;
};

// The far end of a pseudo-terminal that becomes the program's controlling terminal: what
// it shows, what is typed on it, and whether it echoes.
class PlayedTerminal
{
public:
    // The notifier goes first, because it watches master_ and must not outlive that descriptor. A
    // descriptor still at -1 was not opened, so this also cleans up after an open() that failed
    // half way.
    ~PlayedTerminal()
    {
        notifier_.reset();
        for (const int fd : {master_, slave_})
            if (fd >= 0)
                ::close(fd);
    }

    // Fills `why` and returns false when the system gives no terminal; the tests then skip rather
    // than fail. The other methods need an open() that succeeded.
    bool open(QString* why)
    {
        // O_NOCTTY keeps the terminal from becoming the test's own controlling one, and O_CLOEXEC
        // keeps the program under test from inheriting this end.
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
            *why = QStringLiteral("no pseudo-terminal: ") + QString::fromLocal8Bit(strerror(errno));
            return false;
        }
        // Copied at once: ptsname returns a buffer that a later call may overwrite.
        slavePath_ = ::ptsname(master_);
        // Held here too: the terminal's modes can be read while the program runs and after.
        slave_ = ::open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave_ < 0) {
            *why = QStringLiteral("cannot open ") + QString::fromStdString(slavePath_);
            return false;
        }
        // What the program shows is gathered only while the event loop turns, as it does in the
        // QTRY macros and finishServed(). Output longer than the buffer is read in several rounds,
        // since the notifier fires again while bytes are left.
        notifier_ = std::make_unique<QSocketNotifier>(master_, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
            char buffer[512];
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n > 0)
                shown_.append(buffer, n);
        });
        return true;
    }

    // The program's own session, with this terminal as its controlling one.
    void becomeTerminalOf(QProcess& process) const
    {
        // The modifier holds its own copy of the path, so it does not depend on this object when
        // it runs, in the child between fork and exec. It must be set before the process starts.
        const std::string path = slavePath_;
        process.setChildProcessModifier([path] {
            ::setsid();
            // setsid comes first, because only a session leader without a controlling terminal can
            // take one. The descriptor can be closed afterwards, as the session keeps the
            // terminal. Standard input, output and error stay as QProcess set them, so a question
            // seen here was asked on the controlling terminal itself.
            const int fd = ::open(path.c_str(), O_RDWR);
            if (fd >= 0) {
                ::ioctl(fd, TIOCSCTTY, 0);
                ::close(fd);
            }
        });
    }

    // Bytes written to this end pass through the terminal's input handling like keys: "\r" arrives
    // as the end of a line, "\x04" as end of input, and "\x03" as SIGINT to the foreground
    // processes.
    void type(const QByteArray& keys) const
    {
        // A QVERIFY in a helper marks the test as failed but returns from the helper alone; the
        // caller goes on.
        QVERIFY(::write(master_, keys.data(), size_t(keys.size())) == keys.size());
    }
    QByteArray shown() const { return shown_; }
    // Counts over all that was shown since open(), so a second question raises it even after the
    // first was answered.
    int prompts() const { return int(shown_.count("Passphrase for ")); }
    // Asks the terminal for its modes at this moment. Modes that cannot be read count as no echo.
    bool echoes() const
    {
        termios modes{};
        return ::tcgetattr(slave_, &modes) == 0 && (modes.c_lflag & ECHO) != 0;
    }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
    std::unique_ptr<QSocketNotifier> notifier_;
    QByteArray shown_;
};

void writeFile(const QString& path, const QByteArray& bytes, QFile::Permissions permissions)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();
    // Set explicitly after writing, so that the mode is the one asked for and does not depend on
    // the umask of whoever runs the tests.
    QVERIFY(QFile::setPermissions(path, permissions));
}

constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;

// The program's run with the test's event loop turning: the servers accept meanwhile.
CliRun finishServed(QProcess& process)
{
    return vantrel::testing::finishRun(process, vantrel::testing::kCliFinishMs,
                                       vantrel::testing::Waiting::TurningEvents);
}

void setPassphraseVariable(QProcess& process, const QString& file)
{
    // The variable is removed before it is perhaps set, so a value in the tester's own environment
    // cannot decide a result. An empty `file` means that the program runs without the variable.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QLatin1String(kPassphraseVariable));
    if (!file.isEmpty())
        environment.insert(QLatin1String(kPassphraseVariable), file);
    process.setProcessEnvironment(environment);
}

} // namespace

// The certificates and passphrase files are made once, in initTestCase(), and shared by all tests,
// which only read them. Servers, processes and terminals are made anew for each row, so connection
// counts and prompts start at zero. The rows hold placeholders, which filled() turns into real
// paths when the row runs.
class KeyPassphraseTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestCertificates> certificates_;
    QTemporaryDir dir_;

    // {certs} the certificates' folder, {dir} the passphrase files'.
    QString filled(QString text) const
    {
        return text
            .replace(QLatin1String("{certs}"),
                     QFileInfo(certificates_->path("ca.crt")).absolutePath())
            .replace(QLatin1String("{dir}"), dir_.path());
    }
    // Works on its own copy of the list, so the caller's row data keeps its placeholders.
    QStringList filled(QStringList texts) const
    {
        for (QString& text : texts)
            text = filled(text);
        return texts;
    }

    // A site whose two servers, each with a door, both take the technician's `key`.
    QString writeSite(const char* key, quint16 eastPort, quint16 westPort)
    {
        writeFile(dir_.filePath("lobby.json"), "{\"wiegand\": 26}\n", kOwnerOnly);
        // This text goes under both server tables, so gw and gw2 name the very same key file. The
        // key's name is filled in here; the ports are filled in separately, in the doors' part
        // below.
        const QString server =
            QStringLiteral("host = \"127.0.0.1\"\ncert = \"{certs}/client.crt\"\n"
                           "key = \"{certs}/%1\"\n")
                .arg(QLatin1String(key));
        QString site = dir_.filePath("site.toml");
        writeFile(site,
                  filled(QStringLiteral("[servers.gw]\n") + server + "[servers.gw2]\n" + server +
                         QStringLiteral("[groups.lobby]\nsettings = \"lobby.json\"\n[doors]\n"
                                        "east = { port = \"tls://gw:%1\", group = \"lobby\" }\n"
                                        "west = { port = \"tls://gw2:%2\", group = \"lobby\" }\n")
                             .arg(eastPort)
                             .arg(westPort))
                      .toUtf8(),
                  kOwnerOnly);
        return site;
    }

private slots:
    // A skip or a failure here keeps the tests of the class from running, so they can count on
    // certificates_ being set, which filled() dereferences without a check.
    void initTestCase()
    {
        if (TestCertificates::openssl().isEmpty())
            QSKIP("openssl is not installed (bash scripts/deps.sh --test installs it)");
        QVERIFY(dir_.isValid());
        certificates_ = std::make_unique<TestCertificates>();
        QString why;
        QVERIFY2(certificates_->make(&why), qPrintable(why));
        const QByteArray passphrase(kKeyPassphrase);
        writeFile(dir_.filePath("good"), passphrase + "\n", kOwnerOnly);
        // Passes only if the CR is dropped along with the line feed and the second line is
        // ignored.
        writeFile(dir_.filePath("two-lines"), passphrase + "\r\nnot this line\n", kOwnerOnly);
        writeFile(dir_.filePath("wrong"), "site secret2\n", kOwnerOnly);
        // Owner read and write plus read for others is mode 0604, the number the refusal below has
        // to show.
        writeFile(dir_.filePath("open"), passphrase + "\n", kOwnerOnly | QFile::ReadOther);
    }

    // exitCode 1: the key was opened and the port tried (the server counted the
    // connection, which it closed); 2: refused with `words`, and no connection made.
    void sources_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("variable");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("words");
        const QStringList good{"--key-passphrase-file", "{dir}/good"};
        // The refusals of `read` in this table end with this hint. The site's refusals in
        // siteServerKey() are compared by their first line instead.
        const QString tryHelp = QStringLiteral("\nTry 'vantrel-cli read --help'.");
        QTest::newRow("PKCS #8, passphrase file") << "client-locked.key" << good << "" << 1 << "";
        QTest::newRow("traditional, a file's first line ending in CRLF")
            << "nospace.key" << QStringList{"--key-passphrase-file", "{dir}/two-lines"} << "" << 1
            << "";
        QTest::newRow("the environment's file")
            << "client-locked.key" << QStringList{} << "{dir}/good" << 1 << "";
        // The variable names the wrong passphrase on purpose: were it used, the run would end with
        // 2 instead of 1.
        QTest::newRow("the option's file over the environment's")
            << "client-locked.key" << good << "{dir}/wrong" << 1 << "";
        // A passphrase file that the key has no need of must not make the run fail.
        QTest::newRow("a key without a passphrase, a file given")
            << "client.key" << good << "" << 1 << "";
        QTest::newRow("wrong passphrase")
            << "client-locked.key" << QStringList{"--key-passphrase-file", "{dir}/wrong"} << "" << 2
            << "vantrel-cli read: {certs}/client-locked.key: the passphrase in {dir}/wrong (its "
               "first line) does not open the private key" +
                   tryHelp;
        QTest::newRow("wrong passphrase in the environment's file")
            << "nospace.key" << QStringList{} << "{dir}/wrong" << 2
            << "vantrel-cli read: {certs}/nospace.key: the passphrase in {dir}/wrong (its first "
               "line) does not open the private key" +
                   tryHelp;
        QTest::newRow("missing file")
            << "client-locked.key" << QStringList{"--key-passphrase-file", "{dir}/missing"} << ""
            << 2
            << "vantrel-cli read: {certs}/client-locked.key: cannot read the passphrase file "
               "{dir}/missing: No such file or directory" +
                   tryHelp;
        QTest::newRow("file that others may read")
            << "client-locked.key" << QStringList{"--key-passphrase-file", "{dir}/open"} << "" << 2
            << "vantrel-cli read: {certs}/client-locked.key: the passphrase file {dir}/open may "
               "be read by others (mode 0604); it is not used until it is its owner's alone: "
               "chmod 600 {dir}/open" +
                   tryHelp;
        // The option itself is refused here, so the message names no key, unlike the other
        // refusals.
        QTest::newRow("standard input")
            << "client-locked.key" << QStringList{"--key-passphrase-file", "-"} << "" << 2
            << "vantrel-cli read: --key-passphrase-file takes a file, not - (standard input may "
               "carry settings): name a file whose first line is the passphrase" +
                   tryHelp;
        QTest::newRow("no terminal and no file")
            << "client-locked.key" << QStringList{} << "" << 2
            << "vantrel-cli read: {certs}/client-locked.key: the private key has a passphrase, "
               "and there is no terminal to ask for it: name a file whose first line is the "
               "passphrase (chmod 600) with --key-passphrase-file FILE or "
               "VANTREL_KEY_PASSPHRASE_FILE=FILE" +
                   tryHelp;
    }
    void sources()
    {
        QFETCH(QString, key);
        QFETCH(QStringList, options);
        QFETCH(QString, variable);
        QFETCH(int, exitCode);
        QFETCH(QString, words);
        CountingServer server;
        // Must come before port() is asked for: the number goes onto the command line.
        QVERIFY(server.listen());
        QProcess process;
        setPassphraseVariable(process, filled(variable));
        vantrel::testing::startCli(process, QStringList{"read", server.port(), "--cert",
                                                        filled("{certs}/client.crt"), "--key",
                                                        filled("{certs}/" + key)} +
                                                filled(options));
        const CliRun run = finishServed(process);
        QVERIFY2(run.exitCode == exitCode, qPrintable(report(run)));
        if (exitCode == 2) {
            // The whole of stderr is compared, so an extra warning would fail the row too.
            QCOMPARE(QString::fromUtf8(run.err).trimmed(), filled(words));
            QCOMPARE(server.connections(), 0);
        } else {
            // This error is the expected outcome: the server hangs up on purpose, and getting as
            // far as the port shows that the key was opened.
            QVERIFY2(run.err.contains(": cannot open the port: "), qPrintable(report(run)));
            QCOMPARE(server.connections(), 1);
        }
        // Checked on every row, refused or not: the passphrase must not turn up in the error
        // output.
        QVERIFY2(!run.err.contains(kKeyPassphrase), qPrintable(report(run)));
    }

    // A site's server key is opened when the site is read, by a command that reaches
    // doors; `doors` reaches none and leaves it locked.
    void siteServerKey_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("words"); // stderr's first line after "SITE:"
        QTest::newRow("apply, no terminal and no file")
            << "apply" << QStringList{} << 2
            << "4:7: server \"gw\": {certs}/client-locked.key: the private key has a passphrase, "
               "and there is no terminal to ask for it: name a file whose first line is the "
               "passphrase (chmod 600) with --key-passphrase-file FILE or "
               "VANTREL_KEY_PASSPHRASE_FILE=FILE";
        QTest::newRow("apply, wrong passphrase")
            << "apply" << QStringList{"--key-passphrase-file", "{dir}/wrong"} << 2
            << "4:7: server \"gw\": {certs}/client-locked.key: the passphrase in {dir}/wrong (its "
               "first line) does not open the private key";
        // Exit code 1 again stands for a key that was opened and servers that hung up.
        QTest::newRow("read, passphrase file")
            << "read" << QStringList{"east", "west", "--key-passphrase-file", "{dir}/good"} << 1
            << "";
        QTest::newRow("doors, no terminal and no file") << "doors" << QStringList{} << 0 << "";
    }
    void siteServerKey()
    {
        QFETCH(QString, command);
        QFETCH(QStringList, options);
        QFETCH(int, exitCode);
        QFETCH(QString, words);
        CountingServer east;
        CountingServer west;
        // Both must listen before the site is written, since their port numbers go into it.
        QVERIFY(east.listen() && west.listen());
        const QString site = writeSite("client-locked.key", east.number(), west.number());
        QProcess process;
        setPassphraseVariable(process, QString());
        vantrel::testing::startCli(process, QStringList{command, "--site", site} + filled(options));
        const CliRun run = finishServed(process);
        QVERIFY2(run.exitCode == exitCode, qPrintable(report(run)));
        if (exitCode == 2) {
            // The fault starts with the site's path as given on the command line, then the line
            // and column from `words`.
            QCOMPARE(QString::fromUtf8(run.err).section('\n', 0, 0), site + ":" + filled(words));
            QVERIFY2(run.err.endsWith("nothing was sent\n"), qPrintable(report(run)));
        }
        // read reaches both doors; the others none.
        QCOMPARE(east.connections() + west.connections(), command == "read" ? 2 : 0);
    }

    // At the terminal: the question shows, what is typed does not (the echo is off while
    // it is asked and on again after, on every way out), and nothing is sent before the
    // key is open. Ctrl-C ends the program as it would have, by its signal.
    void terminal_data()
    {
        QTest::addColumn<QByteArray>("typed");
        QTest::addColumn<int>("exitCode"); // -1: ended by SIGINT
        QTest::addColumn<QString>("words");
        // "\r" is what the Return key sends; the terminal hands it on as the end of the line.
        QTest::newRow("the passphrase") << QByteArray(kKeyPassphrase) + "\r" << 1 << "";
        QTest::newRow("a wrong one")
            << QByteArray("site secret2\r") << 2
            << "vantrel-cli read: {certs}/client-locked.key: the passphrase typed does not open "
               "the private key";
        // Typed at the start of a line, Ctrl-D gives the program end of input rather than a
        // character.
        QTest::newRow("Ctrl-D") << QByteArray("\x04") << 2
                                << "vantrel-cli read: {certs}/client-locked.key: no passphrase "
                                   "was typed for the private key (the terminal closed)";
        // The terminal turns this key into a signal, which reaches the program because
        // becomeTerminalOf() made this its controlling terminal. Half a passphrase is typed first,
        // so the signal falls in the middle of the reading.
        QTest::newRow("Ctrl-C after half of it") << QByteArray("site\x03") << -1 << "";
    }
    void terminal()
    {
        QFETCH(QByteArray, typed);
        QFETCH(int, exitCode);
        QFETCH(QString, words);
        PlayedTerminal terminal;
        QString why;
        if (!terminal.open(&why))
            QSKIP(qPrintable(why));
        // The starting point: without echo here, its absence during the question would prove
        // nothing.
        QVERIFY(terminal.echoes());
        CountingServer server;
        QVERIFY(server.listen());
        QProcess process;
        setPassphraseVariable(process, QString());
        process.setProgram(vantrel::testing::cliPath());
        process.setArguments({"read", server.port(), "--cert", filled("{certs}/client.crt"),
                              "--key", filled("{certs}/client-locked.key")});
        terminal.becomeTerminalOf(process);
        process.start();
        // The question is awaited before anything is typed, because keys typed while the echo is
        // still on would show. The wait also turns the event loop, which PlayedTerminal needs to
        // see the question.
        QTRY_VERIFY_WITH_TIMEOUT(terminal.prompts() == 1, 30000);
        QCOMPARE(terminal.shown(), filled("Passphrase for {certs}/client-locked.key: ").toUtf8());
        QVERIFY(!terminal.echoes());
        terminal.type(typed);
        const CliRun run = finishServed(process);
        QVERIFY2(run.finished, qPrintable(report(run)));
        // The program has ended by now, so it has to restore the echo before it goes, also when a
        // signal ends it. The text compared next holds no typed character either, not even a sign
        // of Ctrl-C.
        QVERIFY(terminal.echoes());
        // The question, and the line's end the program gives for the Return not echoed.
        QTRY_COMPARE(terminal.shown(),
                     filled("Passphrase for {certs}/client-locked.key: \r\n").toUtf8());
        // Ended by the signal itself, the process counts as crashed and Qt gives the signal's
        // number as its exit code. A program that caught SIGINT and then exited with a code of its
        // own would be a NormalExit and fail here.
        if (exitCode == -1) {
            QCOMPARE(process.exitStatus(), QProcess::CrashExit);
            QCOMPARE(process.exitCode(), SIGINT);
        } else {
            QVERIFY2(run.exitCode == exitCode, qPrintable(report(run)));
        }
        if (!words.isEmpty())
            QCOMPARE(QString::fromUtf8(run.err).section('\n', 0, 0), filled(words));
        // Only the right passphrase leads to a connection; a wrong one, Ctrl-D and Ctrl-C all end
        // the run before it.
        QCOMPARE(server.connections(), exitCode == 1 ? 1 : 0);
    }

    // A key file is asked for once, however many servers and options name it.
    void askedOncePerKeyFile()
    {
        PlayedTerminal terminal;
        QString why;
        if (!terminal.open(&why))
            QSKIP(qPrintable(why));
        CountingServer east;
        CountingServer west;
        CountingServer plain;
        QVERIFY(east.listen() && west.listen() && plain.listen());
        // The one key file is named three times in this run: by gw, by gw2 and by --key, which
        // serves the plain port.
        const QString site = writeSite("client-locked.key", east.number(), west.number());
        QProcess process;
        setPassphraseVariable(process, QString());
        process.setProgram(vantrel::testing::cliPath());
        process.setArguments({"read", "east", "west", plain.port(), "--site", site, "--cert",
                              filled("{certs}/client.crt"), "--key",
                              filled("{certs}/client-locked.key")});
        terminal.becomeTerminalOf(process);
        process.start();
        QTRY_VERIFY_WITH_TIMEOUT(terminal.prompts() == 1, 30000);
        // Typed once. A second question would get no answer, and the run would not end with the
        // exit code expected below.
        terminal.type(QByteArray(kKeyPassphrase) + "\r");
        const CliRun run = finishServed(process);
        QVERIFY2(run.exitCode == 1, qPrintable(report(run)));
        // Three connections show that the one answer opened the key for both site servers and for
        // the plain port. The prompts are counted again after the run, since the wait above ended
        // at the first.
        QCOMPARE(east.connections() + west.connections() + plain.connections(), 3);
        QCOMPARE(terminal.prompts(), 1);
    }
};

QTEST_GUILESS_MAIN(KeyPassphraseTest)
#include "key_passphrase_test.moc"
