// vantrel-cli and the names it is given: port arguments that are files, empty, hold a
// blank or name one port twice; files it saves (only a regular file is ever replaced,
// "-" is standard output or input); output that cannot be written; and a reader's control
// bytes kept off the terminal.
#include "cli/support/cli_process.h"
#include "reader_sim.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using readersim::ReaderSim;
using vantrel::testing::cliPath;
using vantrel::testing::CliRun;
using vantrel::testing::report;
using vantrel::testing::runCli;

namespace {

// Gives the simulated reader's port as a QString, so that it can go straight into the argument
// lists and the expected messages below.
QString path(const ReaderSim& sim)
{
    return QString::fromStdString(sim.portPath());
}

// Returns the path it was given, so a call can stand where a file name is wanted. A failed open or
// a short write ends the whole test program through qFatal, since no row means anything without
// its fixture. The QFile closes as it leaves scope, so the content is in place before the program
// under test starts.
QString writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write the fixture file");
    return path;
}

// Runs the program with a chosen working folder, which is what lets a test pass relative names
// such as lobby.json. With stdoutFile set, standard output goes to that file and run.out stays
// empty, while standard error is still collected. It blocks until the program ends or the shared
// time limit passes.
CliRun runIn(const QString& folder, const QStringList& arguments, const QString& stdoutFile = {},
             const QByteArray& input = {})
{
    QProcess process;
    process.setWorkingDirectory(folder);
    // The redirection has to be set before start(), because the child gets its output channel as
    // it is launched.
    if (!stdoutFile.isEmpty())
        process.setStandardOutputFile(stdoutFile);
    process.setProgram(cliPath());
    process.setArguments(arguments);
    process.start();
    // Null and empty differ here: the default argument is null and leaves the child's input open,
    // while an empty but non-null array would close it at once, as a file of no bytes would.
    if (!input.isNull()) {
        process.write(input);
        // Closing the channel is what the child sees as the end of its input. A program that reads
        // standard input to its end would otherwise wait until the time limit.
        process.closeWriteChannel();
    }
    CliRun run;
    run.finished = process.waitForFinished(vantrel::testing::kCliFinishMs);
    // A crash becomes -1, which matches none of the exit codes 0, 1 and 2 that the tests expect,
    // so it can't pass for an ordinary failure.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// A device server's port on loopback that accepts nothing: a connection to it waits in
// the kernel's queue, where the test sees it.
class Listener
{
public:
    // Leaves the port number at zero, so the kernel picks a free one and parallel test runs don't
    // collide. The number chosen is read back into port_ for name() to use.
    Listener()
    {
        // SOCK_CLOEXEC keeps this descriptor out of the program under test, which is started while
        // the listener is alive.
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        // The order matters and the chain stops at the first failure: bind takes the address,
        // listen makes the kernel complete connections without an accept, and getsockname then
        // overwrites the same structure with the port really given.
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(fd_, 4) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            qFatal("cannot listen on loopback");
        port_ = ntohs(address.sin_port);
    }
    ~Listener() { ::close(fd_); }
    QString name() const { return QStringLiteral("tcp://127.0.0.1:%1").arg(port_); }
    // Polls with a timeout of zero, so it answers at once. A listening socket is readable when a
    // completed connection waits to be accepted. The question is therefore asked after the program
    // has ended, when it can no longer connect.
    bool connectionWaiting() const
    {
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0;
    }

private:
    // Owned by this object and closed in the destructor, so the listener must outlive the run it
    // watches.
    int fd_ = -1;
    int port_ = 0;
};

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data runs first and fills
// the table, and its partner is then called once for each row, with QFETCH picking up the columns
// by name.
class CliPortNamesAndFilesTest : public QObject
{
    Q_OBJECT
private slots:
    // Port arguments refused as usage errors before any port is touched.
    void refusedPortArguments_data()
    {
        QTest::addColumn<QStringList>("arguments"); // PORT stands for the reader's port
        QTest::addColumn<QString>("error");         // the first line on stderr
        QTest::newRow("write: a settings file without --settings")
            << QStringList{"write", "PORT", "lobby.json"}
            << "vantrel-cli write: lobby.json is a file, not a port; --settings lobby.json?";
        QTest::newRow("read: a file") << QStringList{"read", "lobby.json"}
                                      << "vantrel-cli read: lobby.json is a file, not a port";
        // A good port comes first, so the row also shows that the names are checked before work on
        // the first one begins.
        QTest::newRow("write: empty port name")
            << QStringList{"write", "PORT", "", "--wiegand", "26"}
            << "vantrel-cli write: an empty port name";
        QTest::newRow("read: empty port name")
            << QStringList{"read", ""} << "vantrel-cli read: an empty port name";
        QTest::newRow("flash: empty port name")
            << QStringList{"flash", "", "fw.ROM"} << "vantrel-cli flash: an empty port name";
        // The simulator's port is a symbolic link to a device under /dev, so PORT and PTS are two
        // spellings of one device. Comparing the texts would miss this. The message names the
        // second spelling given, here PTS.
        QTest::newRow("write: pts/N beside its symlink")
            << QStringList{"write", "PORT", "PTS", "--wiegand", "26"}
            << "vantrel-cli write: PTS: port named twice";
        // Every command checks every port named, however many.
        QTest::newRow("read: a file among ports")
            << QStringList{"read", "PORT", "lobby.json"}
            << "vantrel-cli read: lobby.json is a file, not a port";
        QTest::newRow("read --json: a file first")
            << QStringList{"read", "--json", "lobby.json", "PORT"}
            << "vantrel-cli read: lobby.json is a file, not a port";
        QTest::newRow("audit: a file among ports")
            << QStringList{"audit", "--settings", "lobby.json", "fw.ROM", "PORT"}
            << "vantrel-cli audit: fw.ROM is a file, not a port";
        // The last argument of flash is the firmware, so fw.ROM is accepted as a file and the
        // complaint falls on lobby.json. In the audit row above, the same fw.ROM stands in a
        // port's place and is refused.
        QTest::newRow("flash: a file among ports")
            << QStringList{"flash", "PORT", "lobby.json", "fw.ROM"}
            << "vantrel-cli flash: lobby.json is a file, not a port";
        QTest::newRow("monitor: a file") << QStringList{"monitor", "lobby.json"}
                                         << "vantrel-cli monitor: lobby.json is a file, not a port";
        QTest::newRow("read: a file by a relative path holding /")
            << QStringList{"read", "PORT", "doors/notes.txt"}
            << "vantrel-cli read: doors/notes.txt is a file, not a port";
        // The same pair the other way round: PTS is given first, so the message now names the
        // link, written SIM in the expected text.
        QTest::newRow("read: pts/N beside its symlink")
            << QStringList{"read", "PTS", "PORT"} << "vantrel-cli read: SIM: port named twice";
        QTest::newRow("audit: pts/N beside its symlink")
            << QStringList{"audit", "--settings", "lobby.json", "PORT", "PTS"}
            << "vantrel-cli audit: PTS: port named twice";
        // A malformed network name among good ports (NET: a device server listening on
        // loopback): refused before any port, serial or network, is opened.
        QTest::newRow("write: port 65536")
            << QStringList{"write", "PORT", "NET", "tcp://127.0.0.1:65536", "--wiegand", "26"}
            << "vantrel-cli write: tcp://127.0.0.1:65536: port 65536 is out of range 1-65535";
        // Zero is the lower edge of the range, as 65536 in the row above is the upper one. 65536
        // is also one more than 16 bits hold, so a number cut to 16 bits would turn into 0.
        QTest::newRow("write: port 0")
            << QStringList{"write",      "PORT",      "NET", "rfc2217://127.0.0.1:0",
                           "--settings", "lobby.json"}
            << "vantrel-cli write: rfc2217://127.0.0.1:0: port 0 is out of range 1-65535";
        QTest::newRow("read: no port")
            << QStringList{"read", "PORT", "NET", "tcp://127.0.0.1"}
            << "vantrel-cli read: tcp://127.0.0.1: no port number (name it tcp://HOST:PORT)";
        QTest::newRow("read one: not hex in brackets")
            << QStringList{"read", "tcp://[zz::1]:7001"}
            << "vantrel-cli read: tcp://[zz::1]:7001: [zz::1] is not an IPv6 address";
        QTest::newRow("flash: a path after the port")
            << QStringList{"flash", "NET", "tcp://127.0.0.1:7001/dev/ttyS0", "fw.ROM"}
            << "vantrel-cli flash: tcp://127.0.0.1:7001/dev/ttyS0: \"/dev/ttyS0\" after the port: "
               "a network port "
               "has no path";
        // Without brackets the text has two readings: address ::1 with port 7001, or the address
        // ::1:7001 with no port. The program must refuse it and not pick one.
        QTest::newRow("audit: IPv6 without brackets")
            << QStringList{"audit", "PORT", "NET", "tcp://::1:7001", "--settings", "lobby.json"}
            << "vantrel-cli audit: tcp://::1:7001: an IPv6 address goes in brackets, as "
               "tcp://[::1]:PORT";
        // The digits are followed by a letter, so a parser that stops at the first non-digit would
        // take this as port 7001. The whole text after the colon has to be a number.
        QTest::newRow("monitor: port not a number")
            << QStringList{"monitor", "tcp://127.0.0.1:7001x"}
            << "vantrel-cli monitor: tcp://127.0.0.1:7001x: port \"7001x\" is not a number";
        QTest::newRow("write: another scheme")
            << QStringList{"write", "PORT", "telnet://127.0.0.1:23", "--wiegand", "26"}
            << "vantrel-cli write: telnet://127.0.0.1:23: telnet:// is no kind of port here: a "
               "network port is "
               "named tcp://HOST:PORT (raw TCP) or rfc2217://HOST:PORT, inside TLS tls://HOST:PORT "
               "or "
               "rfc2217+tls://HOST:PORT";
    }
    // Fills the placeholders in with this run's real names, runs the program in a folder holding
    // the fixture files, and then checks three things: the exit code and first error line, that
    // the reader got no byte, and that the network port got no connection.
    void refusedPortArguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);
        ReaderSim sim;
        std::string why;
        if (!sim.start(&why))
            QSKIP(why.c_str());
        QTemporaryDir dir;
        writeFile(dir.filePath("lobby.json"), R"({"wiegand":34})");
        // The explicit length 4 keeps the two zero bytes at the end, which a plain string literal
        // would lose. The file is 304 bytes long.
        writeFile(dir.filePath("fw.ROM"), QByteArray(300, 'x') + QByteArray("\x30\x01\x00\x00", 4));
        QVERIFY(QDir(dir.path()).mkdir("doors"));
        writeFile(dir.filePath("doors/notes.txt"), "lobby east");
        // pts/N, as a name the serial port finds in /dev.
        const QString pts =
            QFileInfo(path(sim)).symLinkTarget().mid(QStringLiteral("/dev/").size());
        // Created for every row, even those without NET, so the check for a waiting connection at
        // the end can be made without conditions.
        const Listener server;
        // Only an argument that equals a placeholder as a whole is replaced, so file names and
        // options pass through untouched.
        for (QString& a : arguments) {
            if (a == "PORT")
                a = path(sim);
            else if (a == "PTS")
                a = pts;
            else if (a == "NET")
                a = server.name();
        }
        error.replace("PTS", pts).replace("SIM", path(sim)); // SIM: the reader's port, in an error
        const CliRun run = runIn(dir.path(), arguments);
        QVERIFY2(run.exitCode == 2, qPrintable(report(run)));
        // Only the first line is compared, so text that follows it on standard error doesn't
        // matter to these rows.
        QCOMPARE(QString::fromUtf8(run.err.split('\n').front()), error);
        QCOMPARE(sim.receivedBytes().size(), std::size_t(0));
        QVERIFY(!server.connectionWaiting());
    }

    // A port path with a blank in it is one argument, taken whole.
    void portPathWithABlank()
    {
        ReaderSim sim;
        std::string why;
        if (!sim.start(&why))
            QSKIP(why.c_str());
        QTemporaryDir dir;
        const QString port = dir.filePath("my reader");
        // The link gives the pseudo-terminal a name with a blank in it, without having to rename
        // the device.
        QVERIFY(QFile::link(path(sim), port));
        // The arguments go to the program as a list with no shell between, so no quoting is
        // involved and the blank arrives as it is.
        const CliRun run = runCli({"write", port, "--wiegand", "34"});
        QVERIFY2(run.exitCode == 0, qPrintable(report(run)));
        QCOMPARE(QString::fromUtf8(run.out), port + ": written and stored\n");
        QCOMPARE(sim.storedSettings().at("ZWGD"), std::string("34"));
    }

    // A name holding "/" is a path from the working folder, with or without "./" before it.
    void relativePathIsAPath_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("doors/lobby-east") << "doors/lobby-east";
        QTest::newRow("./doors/lobby-east") << "./doors/lobby-east";
    }
    // Places a link to the reader's port in a subfolder and names it relative to the working
    // folder. The success line must repeat the name as the user typed it, with or without the
    // leading "./", and not the path it resolves to.
    void relativePathIsAPath()
    {
        QFETCH(QString, name);
        ReaderSim sim;
        std::string why;
        if (!sim.start(&why))
            QSKIP(why.c_str());
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("doors"));
        QVERIFY(QFile::link(path(sim), dir.filePath("doors/lobby-east")));
        const CliRun run = runIn(dir.path(), {"write", name, "--wiegand", "34"});
        QVERIFY2(run.exitCode == 0, qPrintable(report(run)));
        QCOMPARE(QString::fromUtf8(run.out), name + ": written and stored\n");
        QCOMPARE(sim.storedSettings().at("ZWGD"), std::string("34"));
    }

    // A device the user may not open: the advice is what would let this user in. Root
    // opens anything, so the program runs as the unprivileged user nobody.
    void deviceKeptFromThisUser_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("advice");
        // The two modes differ only in the group's bits: with 0600 joining the group would not
        // help, while with 0660 it would, so the advice has to follow the mode.
        QTest::newRow("only its owner (crw-------)")
            << 0600
            << "cannot open the port: permission denied (only its owner root may open the device): "
               "run as "
               "root, or give access with a udev rule";
        QTest::newRow("its group too (crw-rw----)")
            << 0660
            << "cannot open the port: permission denied (the device belongs to group root): add "
               "yourself "
               "to the group (sudo usermod -aG root $USER) and log in again";
    }
    // Builds a device node owned by root, then starts the program through setpriv under another
    // user. It skips where the machine can't provide this: without root, without setpriv, or with
    // a program file that others may not execute.
    void deviceKeptFromThisUser()
    {
        QFETCH(int, mode);
        QFETCH(QString, advice);
        if (::geteuid() != 0)
            QSKIP("making a device node owned by root needs root");
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (setpriv.isEmpty())
            QSKIP("no setpriv to become another user");
        if (!QFileInfo(cliPath()).permission(QFileDevice::ExeOther))
            QSKIP("the program cannot be run by another user");
        QTemporaryDir dir;
        // QTemporaryDir makes its folder for the owner alone. Without read and search rights for
        // others, the unprivileged user would be stopped at the folder and the device's own mode
        // would never be tested.
        QVERIFY(QFile::setPermissions(
            dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                            QFileDevice::ReadOther | QFileDevice::ExeOther));
        const QByteArray device = dir.filePath("ttyKEPT").toLocal8Bit();
        QCOMPARE(::mknod(device.constData(), S_IFCHR | mode_t(mode), makedev(1, 3)), 0);
        // Owner and group are set outright because the expected advice names both as root.
        QCOMPARE(::chown(device.constData(), 0, 0), 0);
        QCOMPARE(::chmod(device.constData(), mode_t(mode)), 0); // whatever the umask took away
        QProcess process;
        // Clearing the supplementary groups matters for the 0660 row: a membership in group root
        // carried over from the parent would let the program open the device after all.
        process.start(setpriv, {"--reuid=65534", "--regid=65534", "--clear-groups", cliPath(),
                                "read", QString::fromLocal8Bit(device)});
        QVERIFY(process.waitForFinished(vantrel::testing::kCliFinishMs));
        const QByteArray err = process.readAllStandardError();
        // These signs mean the program never ran as the other user, for example because its
        // libraries can't be read by that user. That says nothing about the advice, so the row is
        // skipped.
        if (err.contains("error while loading") || process.exitCode() == 126 ||
            process.exitCode() == 127)
            QSKIP(err.constData());
        QCOMPARE(process.exitCode(), 1);
        QCOMPARE(QString::fromUtf8(err), QString::fromLocal8Bit(device) + ": " + advice + "\n");
    }

    // read --cfg never replaces anything but a regular file.
    void cfgSavedOnlyOverARegularFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("what");
        QTest::newRow("FIFO") << "fifo"
                              << "a FIFO";
        QTest::newRow("device node") << "device"
                                     << "a device";
        QTest::newRow("folder") << "folder"
                                << "a folder";
    }
    // Puts something other than a regular file at the target path, asks for a CFG file to be saved
    // there, and checks that the program refuses with the right word and that the target is still
    // of the same type.
    void cfgSavedOnlyOverARegularFile()
    {
        QFETCH(QString, kind);
        QFETCH(QString, what);
        ReaderSim sim;
        std::string why;
        if (!sim.start(&why))
            QSKIP(why.c_str());
        QTemporaryDir dir;
        const QString target = dir.filePath("saved.CFG");
        const QByteArray p = QFile::encodeName(target);
        mode_t type = 0;
        if (kind == "fifo") {
            QCOMPARE(::mkfifo(p.constData(), 0600), 0);
            type = S_IFIFO;
        } else if (kind == "device") {
            if (::mknod(p.constData(), S_IFCHR | 0600, makedev(1, 3)) != 0)
                QSKIP("cannot make a device node here");
            type = S_IFCHR;
        } else {
            QVERIFY(QDir().mkdir(target));
            type = S_IFDIR;
        }
        // The FIFO has no reader, and an ordinary open for writing would block on it. The program
        // therefore has to look at the type before it opens the target, or this run would reach
        // the time limit.
        const CliRun run = runCli({"read", path(sim), "--cfg", target});
        QVERIFY2(run.exitCode == 1, qPrintable(report(run)));
        QCOMPARE(QString::fromUtf8(run.err),
                 target + QStringLiteral(": not saved: it is %1, not a regular file\n").arg(what));
        struct stat st = {};
        // lstat doesn't follow links, so it describes what now stands at the path itself. A file
        // renamed over the target would show up as a regular file here.
        QCOMPARE(::lstat(p.constData(), &st), 0);
        QCOMPARE(st.st_mode & S_IFMT, type);
    }

    // "-": the CFG file on standard output, settings from standard input.
    void dashIsStandardOutputAndInput()
    {
        // Two readers are used so that the values found in the second can only have come through
        // the CFG text.
        ReaderSim source;
        ReaderSim target;
        std::string why;
        if (!source.start(&why) || !target.start(&why))
            QSKIP(why.c_str());
        auto settings = source.settings();
        // These are the characters backslash, r, backslash, n and not a real line end. They must
        // come through the JSON escaping of the CFG file unchanged.
        settings["ZNOC"] = "Gone\\r\\n";
        settings["ZFMT"] = "%d";
        source.setSettings(settings);
        const CliRun cfg = runCli({"read", path(source), "--cfg", "-"});
        QVERIFY2(cfg.exitCode == 0, qPrintable(report(cfg)));
        // Checking both ends shows that standard output holds the file alone, with no status line
        // before or after it that would spoil it as input for the next command.
        QVERIFY2(cfg.out.startsWith(R"({"q7_emulation":"0","formats":["%d",)") &&
                     cfg.out.endsWith("}\r\n"),
                 cfg.out.constData());

        QTemporaryDir dir;
        // The captured bytes become standard input. They aren't null, so runIn closes the channel
        // after them and the program sees where the settings end.
        const CliRun written =
            runIn(dir.path(), {"write", path(target), "--settings", "-"}, {}, cfg.out);
        QVERIFY2(written.exitCode == 0, qPrintable(report(written)));
        QCOMPARE(target.storedSettings().at("ZNOC"), std::string("Gone\\r\\n"));
        QCOMPARE(target.storedSettings().at("ZFMT"), std::string("%d"));
    }

    // Output that cannot be written is an error with its reason.
    void unwritableOutputIsAnError_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // The three rows cover the different things read can print: JSON, the table and a CFG
        // file.
        QTest::newRow("read --json") << QStringList{"read", "PORT", "--json"};
        QTest::newRow("read, table") << QStringList{"read", "PORT"};
        QTest::newRow("read --cfg -") << QStringList{"read", "PORT", "--cfg", "-"};
    }
    void unwritableOutputIsAnError()
    {
        QFETCH(QStringList, arguments);
        // Writes to this Linux device always fail with "no space left", which gives a full disk
        // without filling one.
        if (!QFileInfo::exists("/dev/full"))
            QSKIP("no /dev/full");
        ReaderSim sim;
        std::string why;
        if (!sim.start(&why))
            QSKIP(why.c_str());
        arguments.replaceInStrings("PORT", path(sim));
        QTemporaryDir dir;
        // Reading the reader works as usual and only the output fails, so a program that ignored
        // the result of its writes would exit with 0 here.
        const CliRun run = runIn(dir.path(), arguments, "/dev/full");
        QVERIFY2(run.exitCode == 1, qPrintable(report(run)));
        QVERIFY2(
            run.err.contains("vantrel-cli: cannot write the output: No space left on device\n"),
            qPrintable(report(run)));
    }

    // The reader's control bytes reach the terminal escaped, never raw.
    void controlBytesShownEscaped()
    {
        ReaderSim sim;
        std::string why;
        if (!sim.start(&why))
            QSKIP(why.c_str());
        auto settings = sim.settings();
        // An escape sequence that clears a terminal's screen, and a bell: both would act on the
        // terminal if they were printed raw.
        settings["ZNOC"] = "\x1b[2JNo\x07";
        sim.setSettings(settings);
        const CliRun run = runCli({"read", path(sim)});
        QVERIFY2(run.exitCode == 0, qPrintable(report(run)));
        QVERIFY(!run.out.contains('\x1b'));
        QVERIFY(!run.out.contains('\x07'));
        // The escapes are expected as visible text, a backslash followed by x1b or x07, while the
        // printable characters between them stay as they are.
        QVERIFY2(run.out.contains("No card               \\x1b[2JNo\\x07\n"), run.out.constData());
    }
};

// Makes a main function with a QCoreApplication, enough for QProcess and free of any need for a
// display.
QTEST_GUILESS_MAIN(CliPortNamesAndFilesTest)
#include "port_names_and_files_test.moc"
