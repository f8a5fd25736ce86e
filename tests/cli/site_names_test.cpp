// Door names wherever a port is taken: --site FILE or VANTREL_SITE, a name that is no door
// refused with the nearest one, a site file with a fault refused before anything is sent,
// `doors` in its three forms, write's settings by card family, and flash by door.
#include "cli/support/cli_process.h"
#include "common/rom_builder.h"
#include "common/test_certificates.h"
#include "link/site_lock.h"
#include "reader_sim.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using readersim::ReaderSim;
using vantrel::testing::CliRun;
using vantrel::testing::report;
using vantrel::testing::runCli;

namespace {

// Creates the file, or empties one already there, so data rows can rewrite the same name. A failed
// check here marks the running test as failed but returns only from this helper: the caller goes
// on to its next line.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A file that cannot be opened comes back as no bytes, the same as an empty one. Callers hash the
// result, so a missing file shows up as a digest that does not match, not as an error of its own.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs the program with VANTREL_SITE set for the child process alone; this test's own environment
// stays as it was, so later runs do not inherit the site. The variable has to be in place before
// startCli, because a process takes its environment when it starts.
CliRun runWithSiteVariable(const QStringList& arguments, const QString& site)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VANTREL_SITE"), site);
    process.setProcessEnvironment(environment);
    vantrel::testing::startCli(process, arguments);
    CliRun run;
    run.finished = process.waitForFinished(vantrel::testing::kCliFinishMs);
    // A crash becomes -1, so it cannot pass for one of the exit codes 0, 1 and 2 that the tests
    // compare against.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

} // namespace

// Runs the real program against two simulated readers that live as long as the class, and checks
// three things: exit code, printed text, and what each reader heard. Since the readers are shared,
// a test has to leave them able to answer. Those that flash take lobby-east out of its boot-loader
// again, and init() forgets the traffic of the test before. Tests that need another site write
// their own file next to the common one or in a folder of their own.
class SiteNamesTest : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this once, before the other tests and their data functions, so the port paths
    // are already known when rows are built from them. A skip here skips the whole class.
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        std::string error;
        if (!east_.start(&error) || !west_.start(&error))
            QSKIP(error.c_str());
        // The site file names its settings file without a folder, so lobby.json has to lie in the
        // same folder as site.toml.
        writeFile(dir_.filePath("lobby.json"), R"({"wiegand":26})");
        site_ = dir_.filePath("site.toml");
        // Both ports go into one arg() call, which fills the places in a single pass; a percent
        // sign inside a path is then never taken for the next place.
        writeFile(site_, QStringLiteral("name = \"Test site\"\n"
                                        "[groups.lobby]\nsettings = \"lobby.json\"\n"
                                        "[doors]\n"
                                        "lobby-east = { port = \"%1\", group = \"lobby\" }\n"
                                        "lobby-west = { port = \"%2\", group = \"lobby\" }\n")
                             .arg(QString::fromStdString(east_.portPath()),
                                  QString::fromStdString(west_.portPath()))
                             .toUtf8());
    }

    // Qt Test calls this before each test function and again before each data row, so a check such
    // as commands().empty() speaks of that row alone. Only the record of traffic is cleared here:
    // a test that talks to the readers twice has to clear it again itself.
    void init()
    {
        east_.clearRecord();
        west_.clearRecord();
    }

    void readsADoorByName()
    {
        const CliRun run = runCli({"read", "--site", site_, "lobby-west", "--json"});
        QVERIFY2(run.exitCode == 0, qPrintable(report(run)));
        QVERIFY(east_.commands().empty());
        // The comparison covers the whole conversation: one ZGET ended by a carriage return. Any
        // further command sent by `read` would make it fail.
        QCOMPARE(west_.commands(), std::vector<std::string>{"ZGET\r"});
    }

    // flash takes doors by name: only the door named gets the image, and its lines carry
    // the door's name.
    void flashesADoorByName()
    {
        vantrel::testing::RomFolder folder;
        // Two blocks of 262 bytes make a body of 524. The count written behind it is 2 * 262 + 4 =
        // 528. The reader's image is compared with the body alone, so the count field must not
        // turn up in it.
        const QByteArray body = vantrel::testing::patternedPayload(2 * 262, 7, 3, 256);
        const QString rom = folder.write(body + vantrel::testing::countField(2 * 262 + 4));
        const CliRun run = runCli({"flash", "--site", site_, "lobby-east", rom, "--json"});
        QVERIFY2(run.exitCode == 0, qPrintable(report(run)));
        QVERIFY(west_.commands().empty());
        const std::vector<std::uint8_t> image = east_.bootImage();
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(image.data()), qsizetype(image.size())),
                 body);
        // The whole output is parsed as one JSON document. Were there a second line, parsing would
        // fail and yield an empty object, so these comparisons also hold the output to one line
        // for one door.
        const QJsonObject line = QJsonDocument::fromJson(run.out).object();
        QCOMPARE(line.value("door").toString(), QString("lobby-east"));
        QCOMPARE(line.value("result").toString(), QString("firmware loaded (2 blocks)"));
        east_.leaveBootLoader(); // the door answers the tests after this one
    }

    // A change made by door name under a site is recorded as apply records it: write and
    // flash append the door's intent, then its outcome; a read, which changes nothing, its
    // outcome alone. A held site lock refuses write and flash before anything is sent.
    void changesByNameAreRecorded_data()
    {
        QTest::addColumn<QStringList>("arguments"); // after "--site SITE"
        QTest::addColumn<QStringList>("phases");    // of the lines appended
        // The command comes first and the door second in each row. The test relies on this when it
        // puts the site option between them and later looks the door up by its index.
        QTest::newRow("write") << QStringList{"write", "lobby-west", "--wiegand", "34"}
                               << QStringList{"intent", "outcome"};
        QTest::newRow("flash") << QStringList{"flash", "lobby-east", "ROM"}
                               << QStringList{"intent", "outcome"};
        QTest::newRow("read") << QStringList{"read", "lobby-west"} << QStringList{"outcome"};
    }
    void changesByNameAreRecorded()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, phases);
        const QString command = arguments.front();
        vantrel::testing::RomFolder folder;
        const QByteArray body = vantrel::testing::patternedPayload(262, 7, 3, 256);
        // The word ROM stands in for a path that exists only once the folder is made. The anchors
        // let it match a whole argument only, so the write and read rows pass through unchanged.
        arguments.replaceInStrings(QRegularExpression("^ROM$"),
                                   folder.write(body + vantrel::testing::countField(262 + 4)));
        // Inserting the file first and the option second, both at index 1, gives: command, --site,
        // FILE, door, and so on. From here on the door is arguments.at(3) and, for flash, the ROM
        // file is arguments.at(4).
        arguments.insert(1, site_);
        arguments.insert(1, "--site");
        const QString record = dir_.filePath("site-record.jsonl");
        QFile file(record);
        // The rows share one record file that grows from run to run. Its size now marks where this
        // row's lines will begin; a file not made yet counts as 0.
        const qint64 before = file.exists() ? file.size() : 0;

        // The lock is taken in this process, for the same record file the program will use. Exit
        // code 2 and no byte at either reader show that the refusal comes before a port is spoken
        // to. The read row leaves this part out.
        if (command != "read") {
            vantrel::Site held;
            held.record = record.toStdString();
            auto lock = vantrel::takeSiteLock(held, {"0123456789abcdef", "alice", "desk-7", "0.2"});
            QVERIFY(std::holds_alternative<vantrel::SiteLock>(lock));
            const CliRun refused = runCli(arguments);
            QVERIFY2(refused.exitCode == 2, qPrintable(report(refused)));
            QVERIFY(east_.receivedBytes().empty() && west_.receivedBytes().empty());
            // Has to come before the real run below, which would otherwise be refused in the same
            // way.
            std::get<vantrel::SiteLock>(lock).release();
        }

        const CliRun run = runCli(arguments);
        QVERIFY2(run.exitCode == 0, qPrintable(report(run)));
        if (command == "flash")
            east_.leaveBootLoader(); // the door answers the tests after this one
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Skips the lines of earlier rows. The mark was set before the refused run, so a line
        // written by that run would be counted too and break the comparison of phases.
        QVERIFY(file.seek(before));
        QStringList appended;
        QJsonObject outcome;
        // Trimming removes the last newline, which would otherwise split off an empty item that
        // parses to an empty object. After the loop `outcome` holds the last line appended.
        for (const QByteArray& text : file.readAll().trimmed().split('\n')) {
            const QJsonObject line = QJsonDocument::fromJson(text).object();
            QCOMPARE(line.value("command").toString(), command);
            QCOMPARE(line.value("door").toString(), arguments.at(3));
            appended << line.value("phase").toString();
            outcome = line;
        }
        // Compares order as well as number: for write and flash the intent has to stand before the
        // outcome.
        QCOMPARE(appended, phases);
        QCOMPARE(outcome.value("ok").toBool(), true);
        QVERIFY(!outcome.value("result").toString().isEmpty());
        // The digest is that of the whole ROM file, count field included, and not of the body that
        // ends up in the reader.
        if (command == "flash")
            QCOMPARE(outcome.value("rom_sha256").toString(),
                     QString(QCryptographicHash::hash(fileBytes(arguments.at(4)),
                                                      QCryptographicHash::Sha256)
                                 .toHex()));
        if (command == "write") {
            // write sends every setting; the Wiegand type is the one given.
            QJsonObject change;
            // Picks the change by its key, because its position in the list is not fixed here. If
            // there is none, `change` stays empty and the comparisons below fail.
            for (const QJsonValue c : outcome.value("changes").toArray())
                if (c.toObject().value("key").toString() == "ZWGD")
                    change = c.toObject();
            QCOMPARE(change.value("setting").toString(), QString("Wiegand type"));
            QCOMPARE(change.value("after").toInt(), 34);
            QCOMPARE(outcome.value("stored").toString(), QString("yes"));
        }
    }

    // flash by door name with no ROM file named: each door gets its group's firmware, and
    // its record line names that ROM's digest; a door whose group names none (or a port of
    // no door) is a usage error naming it, and no reader hears a byte.
    void flashesTheGroupsFirmware_data()
    {
        // Rows may use the readers' port paths because initTestCase has started the readers by the
        // time Qt Test asks for the data.
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("said");
        QTest::newRow("a door of a group with firmware")
            << QStringList{"lobby-east"} << 0
            << "lobby-east (" + QString::fromStdString(east_.portPath()) +
                   "): firmware loaded (2 blocks)\n";
        QTest::newRow("a door of a group without")
            << QStringList{"garage-west"} << 2
            << "door 'garage-west': its group 'garage' names no firmware; name FILE.ROM";
        // @all also takes in lobby-east, whose group does have firmware. One door without it
        // refuses the whole command, and the test checks that lobby-east has not received a byte
        // either.
        QTest::newRow("one such door among others")
            << QStringList{"@all"} << 2
            << "door 'garage-west': its group 'garage' names no firmware; name FILE.ROM";
        QTest::newRow("a port of no door")
            << QStringList{"/dev/null", "lobby-east"} << 2
            << "/dev/null: no door of the site, so no group's firmware; name FILE.ROM";
    }
    void flashesTheGroupsFirmware()
    {
        QFETCH(QStringList, names);
        QFETCH(int, exitCode);
        QFETCH(QString, said);
        // A folder for each row gives each its own site-record.jsonl, so the lines read at the end
        // can only come from this run.
        QTemporaryDir dir;
        vantrel::testing::RomFolder folder;
        const QByteArray body = vantrel::testing::patternedPayload(2 * 262, 5, 1, 256);
        const QString rom = folder.write(body + vantrel::testing::countField(2 * 262 + 4));
        writeFile(dir.filePath("settings.json"), R"({"wiegand":26})");
        const QString site = dir.filePath("site.toml");
        writeFile(site, QStringLiteral("[groups.lobby]\nsettings = \"settings.json\"\n"
                                       "firmware = { rom = \"%1\", version = \"1.08\" }\n"
                                       "[groups.garage]\nsettings = \"settings.json\"\n"
                                       "[doors]\n"
                                       "lobby-east = { port = \"%2\", group = \"lobby\" }\n"
                                       "garage-west = { port = \"%3\", group = \"garage\" }\n")
                            .arg(rom, QString::fromStdString(east_.portPath()),
                                 QString::fromStdString(west_.portPath()))
                            .toUtf8());
        const CliRun run = runCli(QStringList{"flash", "--site", site} + names);
        // Done before the checks, since a failed check returns at once and would leave the reader
        // in its boot-loader for the tests that follow. The image is read after this, so leaving
        // the boot-loader must not clear it.
        if (exitCode == 0)
            east_.leaveBootLoader(); // the door answers the tests after this one
        QVERIFY2(run.exitCode == exitCode, qPrintable(report(run)));
        // Both streams are searched together: a row states what is said, not whether it is said as
        // a result or as an error.
        QVERIFY2((run.out + run.err).contains(said.toUtf8()), qPrintable(report(run)));
        QVERIFY(west_.receivedBytes().empty());
        if (exitCode != 0) {
            QVERIFY(east_.receivedBytes().empty());
            return;
        }
        const std::vector<std::uint8_t> image = east_.bootImage();
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(image.data()), qsizetype(image.size())),
                 body);
        QFile record(dir.filePath("site-record.jsonl"));
        QVERIFY(record.open(QIODevice::ReadOnly));
        // The intent line is written first and the outcome after it, so the last line is the one
        // that carries the result.
        const QJsonObject outcome =
            QJsonDocument::fromJson(record.readAll().trimmed().split('\n').last()).object();
        QCOMPARE(outcome.value("phase").toString(), QString("outcome"));
        QCOMPARE(
            outcome.value("rom_sha256").toString(),
            QString(QCryptographicHash::hash(fileBytes(rom), QCryptographicHash::Sha256).toHex()));
    }

    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        // Each message is compared with the whole first line on stderr, so a changed word or quote
        // in the program has to be changed here too.
        QTest::newRow("a slip of the keyboard")
            << QStringList{"read", "lobby-esat"}
            << "vantrel-cli read: the site has no door 'lobby-esat'; did you mean 'lobby-east'? "
               "('vantrel-cli doors' "
               "lists them)";
        // No door is close enough to 'boiler' to be suggested, so the "did you mean" part drops
        // out while the pointer to `doors` stays.
        QTest::newRow("nothing near")
            << QStringList{"write", "boiler", "--wiegand", "26"}
            << "vantrel-cli write: the site has no door 'boiler' ('vantrel-cli doors' "
               "lists them)";
        // The suggestion carries the @ that the user has to type, although the unknown group is
        // named without it.
        QTest::newRow("unknown group")
            << QStringList{"audit", "@lobyb"}
            << "vantrel-cli audit: the site has no group 'lobyb'; did you mean '@lobby'? "
               "('vantrel-cli doors' lists them)";
        QTest::newRow("apply takes doors only")
            << QStringList{"apply", "/dev/ttyUSB9"}
            << "vantrel-cli apply: /dev/ttyUSB9: no door of the site; apply "
               "brings doors to their groups";
        QTest::newRow("write: a family that is none")
            << QStringList{"write", "lobby-east", "--format", "desfire=%08X"}
            << "vantrel-cli write: --format desfire=%08X: give FAMILY=TEXT, FAMILY one of default, "
               "em_marine, mifare, "
               "hid, icode";
        // The argument holds a real tab byte, since C++ turns \t into one. The message names it as
        // TAB instead of printing it, and then shows the two characters, backslash and t, to type
        // instead.
        QTest::newRow("write: a control character")
            << QStringList{"write", "lobby-east", "--args", "hid=b0\tb1"}
            << "vantrel-cli write: --args hid: the text holds a control "
               "character (TAB) that no reader command may carry; write \\t as "
               "the characters backslash and t";
    }
    void usageErrors()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        // The site comes from the environment, as a technician's shell sets it once.
        const CliRun run = runWithSiteVariable(arguments, site_);
        QCOMPARE(run.exitCode, 2);
        // Only the first line is compared; whatever follows it on stderr is left open.
        QCOMPARE(QString::fromUtf8(run.err).split('\n').first(), message);
        QVERIFY(east_.commands().empty() && west_.commands().empty());
    }

    // Two faults in one file, both reported in one run: reading does not stop at the first. The
    // whole of stderr is compared, so the order of the faults and the closing "nothing was sent"
    // are fixed as well.
    void siteWithAFaultSendsNothing()
    {
        const QString broken = dir_.filePath("broken.toml");
        writeFile(broken, QStringLiteral("[groups.lobby]\nsettings = \"lobby.json\"\n[doors]\n"
                                         "lobby-east = { port = \"%1\", group = \"lobyb\" }\n"
                                         "lobby-west = { port = \"%1\", group = \"lobby\" }\n")
                              .arg(QString::fromStdString(east_.portPath()))
                              .toUtf8());
        const CliRun run = runCli({"apply", "--site", broken});
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(QString::fromUtf8(run.err),
                 broken + ":4:" + QString::number(35 + int(east_.portPath().size())) +
                     ": door \"lobby-east\" names the group \"lobyb\", which the site does not "
                     "have (did you mean "
                     "\"lobby\"?)\n" +
                     broken + ":5:23: doors \"lobby-east\" and \"lobby-west\" are on one port (" +
                     QString::fromStdString(east_.portPath()) + ")\nnothing was sent\n");
        QVERIFY(east_.commands().empty());
    }

    // A link and the device it names are one port, which only the disk can tell.
    void twoPathsOfOneDevice()
    {
        const QString link = dir_.filePath("ttyLOBBY");
        QVERIFY(QFile::link(QString::fromStdString(east_.portPath()), link));
        const QString site = dir_.filePath("linked.toml");
        writeFile(site, QStringLiteral("[groups.lobby]\nsettings = \"lobby.json\"\n[doors]\n"
                                       "lobby-east = { port = \"%1\", group = \"lobby\" }\n"
                                       "lobby-link = { port = \"%2\", group = \"lobby\" }\n")
                            .arg(QString::fromStdString(east_.portPath()), link)
                            .toUtf8());
        const CliRun run = runCli({"audit", "--site", site});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(
            run.err.startsWith(site.toUtf8() +
                               ":5:1: doors \"lobby-east\" and \"lobby-link\" are on one port ("),
            qPrintable(report(run)));
        QVERIFY(east_.commands().empty());
    }

    // Whatever a command would refuse only at the door is refused when the site is read,
    // with its place; text of the file is printed escaped, never as the terminal's commands.
    void refusedAtLoad_data()
    {
        // In both columns {certs} stands for the folder of the test certificates, which does not
        // exist yet when the rows are built; the test fills it in.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("fault"); // the first line after "FILE:", up to its end
        const QByteArray groups = "[groups.lobby]\nsettings = \"lobby.json\"\n";
        const QByteArray door = "[doors]\nd1 = { port = \"tcp://gw:4001\", group = \"lobby\" }\n";
        // Builds 40,000 one-letter keys joined by dots, 79,999 bytes in all. After the opening
        // bracket, key number k stands in column 2k, so the 32nd is in column 64. The fault is
        // placed at the dot behind it, 1:65, where the 33rd level would begin.
        QByteArray dotted = "a";
        for (int i = 1; i < 40000; ++i)
            dotted += ".a";
        // The TOML reader ran out of stack on this, 80 KB of one table header.
        QTest::newRow("a table header 40,000 levels deep")
            << "[" + dotted + "]\n"
            << "1:65: nested deeper than 32 levels (tables, dotted keys, inline tables and "
               "arrays); a site file needs four";
        QTest::newRow("a scheme no command takes")
            << groups + "[doors]\nd1 = { port = \"ftp://127.0.0.1:4001\", group = \"lobby\" }\n"
            << "4:15: door \"d1\": ftp://127.0.0.1:4001: ftp:// is no kind of port here: a "
               "network port is named tcp://HOST:PORT (raw TCP) or rfc2217://HOST:PORT, inside "
               "TLS tls://HOST:PORT or rfc2217+tls://HOST:PORT";
        // The blank is inside the quotes and so belongs to the host's name. It has to be refused
        // rather than trimmed, and the message quotes the name so that the blank can be seen.
        QTest::newRow("a host with a trailing blank")
            << "[servers.gw]\nhost = \"127.0.0.2 \"\n" + groups + door
            << "2:8: server \"gw\": host \"127.0.0.2 \": \"127.0.0.2 \" is not a host name or an "
               "IPv4 address";
        // The file holds TOML escapes, which the reader turns into a real escape byte and a real
        // bell. The message has to show them as the visible text \x1b and \x07.
        QTest::newRow("a host that would set the terminal's title")
            << "[servers.gw]\nhost = \"\\u001b]0;owned\\u0007\"\n" + groups + door
            << "2:8: server \"gw\": host \"\\x1b]0;owned\\x07\": \"\\x1b]0;owned\\x07\" is not a "
               "host name or an IPv4 address";
        QTest::newRow("a key others may read")
            << "[servers.gw]\nhost = \"127.0.0.1\"\ncert = \"{certs}/client.crt\"\n"
               "key = \"{certs}/open.key\"\n" +
                   groups + door
            << "4:7: server \"gw\": {certs}/open.key: the private key may be read by others "
               "(mode 0644); it is not used until it is its owner's alone: chmod 600 "
               "{certs}/open.key";
    }
    void refusedAtLoad()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, fault);
        if (text.contains("{certs}")) {
            // The certificates are made by the first row that needs them and kept for later ones.
            // If that fails, the pointer is cleared again, so it is set only when the files exist,
            // and this row is skipped while the others still run.
            if (!certificates_) {
                certificates_ = std::make_unique<vantrel::testing::TestCertificates>();
                QString why;
                if (!certificates_->make(&why)) {
                    certificates_.reset();
                    QSKIP(qPrintable(why));
                }
            }
            const QString certs = QFileInfo(certificates_->path("ca.crt")).absolutePath();
            text.replace("{certs}", certs.toUtf8());
            fault.replace("{certs}", certs);
        }
        const QString site = dir_.filePath("refused.toml");
        writeFile(site, text);
        // `doors` only lists and `apply` changes readers, yet both have to refuse the file with
        // the same fault, the same exit code and the same last line.
        for (const QStringList& command : {QStringList{"doors"}, QStringList{"apply"}}) {
            const CliRun run = runCli(command + QStringList{"--site", site});
            QCOMPARE(run.exitCode, 2);
            const QString first = QString::fromUtf8(run.err).split('\n').first();
            QVERIFY2(first.startsWith(site + ":" + fault), qPrintable(report(run)));
            QVERIFY2(run.err.endsWith("nothing was sent\n"), qPrintable(report(run)));
            // Looks at all of stderr, not just the first line: a raw escape or bell byte anywhere
            // would be acted on by the terminal.
            QVERIFY2(!run.err.contains('\x1b') && !run.err.contains('\x07'),
                     qPrintable(report(run)));
        }
        QVERIFY(east_.commands().empty() && west_.commands().empty());
    }

    // A serial path of the site's own is found from the site file's folder, whatever the
    // folder the command runs in, and printed escaped.
    void relativeSerialPathFromTheSiteFolder()
    {
        QVERIFY(QDir(dir_.path()).mkpath("east"));
        const QString site = dir_.filePath("east/relative.toml");
        writeFile(dir_.filePath("east/lobby.json"), R"({"wiegand":26})");
        // The path climbs out of east/, where the site file lies, so it has to come out as a name
        // directly in dir_, with the ".." resolved. No such device exists; `doors` lists it all
        // the same and exits with 0.
        writeFile(site, "[groups.lobby]\nsettings = \"lobby.json\"\n[doors]\n"
                        "d1 = { port = \"../pty-\\u001b]0;t\\u0007\", group = \"lobby\" }\n");
        const CliRun run = runCli({"doors", "--site", site});
        QVERIFY2(run.exitCode == 0, qPrintable(report(run)));
        QCOMPARE(QString::fromUtf8(run.out).split('\n').at(1),
                 "d1    lobby  " + QDir(dir_.path()).absolutePath() + "/pty-\\x1b]0;t\\x07");
    }

    // One site in three forms: a table for people, one JSON object a line, and bare names. The
    // last form also gives the groups and @all with their @, just as they are typed on a command
    // line.
    void listsTheDoors()
    {
        CliRun run = runWithSiteVariable({"doors"}, site_);
        QVERIFY2(run.exitCode == 0, qPrintable(report(run)));
        const QString east = QString::fromStdString(east_.portPath());
        QCOMPARE(QString::fromUtf8(run.out).split('\n').at(1), "lobby-east  lobby  " + east);
        run = runCli({"doors", "--site", site_, "--json"});
        const QJsonObject first = QJsonDocument::fromJson(run.out.split('\n').first()).object();
        QCOMPARE(first.value("door").toString(), QString("lobby-east"));
        QCOMPARE(first.value("group").toString(), QString("lobby"));
        QCOMPARE(first.value("port").toString(), east);
        run = runCli({"doors", "--site", site_, "--names"});
        QCOMPARE(QString::fromUtf8(run.out), QString("lobby-east\nlobby-west\n@lobby\n@all\n"));
    }

    // Doors chosen by pattern, by exclusion (among the names or with --exclude) and by
    // @failed from the site's record: only the readers chosen are read.
    void choosesReaders_data()
    {
        QTest::addColumn<QStringList>("arguments"); // after the command's --site FILE
        QTest::addColumn<QStringList>("record");    // the site's record; none when empty
        QTest::addColumn<QString>("read");          // "east", "west", "east west" or ""
        QTest::addColumn<QString>("error");         // the first line on stderr, exit 2
        // The three templates are record lines that differ only in how they end: "ok" false, "ok"
        // true, or an intent with no "ok" at all. %1 takes the door's name.
        const QString failed =
            R"({"time":"2027-01-03T10:00:00Z","command":"apply","door":"%1","ok":false})";
        const QString ok =
            R"({"time":"2027-01-03T10:00:00Z","command":"apply","door":"%1","ok":true})";
        // Written ahead by apply before it changes a reader; an outcome line follows it.
        const QString intent =
            R"({"time":"2027-01-03T10:00:00Z","command":"apply","door":"%1","phase":"intent"})";
        const QStringList none;
        QTest::newRow("a pattern and --exclude")
            << QStringList{"read", "lobby-*", "--exclude", "lobby-east"} << none << "west"
            << "";
        QTest::newRow("a pattern and !NAME")
            << QStringList{"read", "lobby-*", "!lobby-west"} << none << "east"
            << "";
        QTest::newRow("audit: exclusions alone leave out of every door")
            << QStringList{"audit", "!lobby-west"} << none << "east"
            << "";
        QTest::newRow("apply --dry-run with --exclude")
            << QStringList{"apply", "--dry-run", "--exclude", "lobby-west"} << none << "east"
            << "";
        QTest::newRow("@failed: a failed apply")
            << QStringList{"read", "@failed"}
            << QStringList{ok.arg("lobby-west"), failed.arg("lobby-east")} << "east"
            << "";
        // The latest line of each door decides. lobby-east failed first but succeeded afterwards,
        // so it is out; lobby-west has an intent with no outcome after it, which counts as
        // interrupted, so it alone is read.
        QTest::newRow("@failed: an apply cut off after its intent line")
            << QStringList{"read", "@failed"}
            << QStringList{failed.arg("lobby-east"), ok.arg("lobby-east"), intent.arg("lobby-west")}
            << "west"
            << "";
        QTest::newRow("--exclude @failed") << QStringList{"read", "@lobby", "--exclude", "@failed"}
                                           << QStringList{failed.arg("lobby-east")} << "west"
                                           << "";
        QTest::newRow("@failed, and no record yet")
            << QStringList{"read", "@failed"} << none << ""
            << "vantrel-cli read: @failed: no door's latest apply in the site's record failed or "
               "was interrupted";
        QTest::newRow("a pattern matching no door")
            << QStringList{"read", "lobyb-*"} << none << ""
            << "vantrel-cli read: no door of the site matches 'lobyb-*'; did you mean 'lobby-*'? "
               "('vantrel-cli doors' lists them)";
        // A misspelt exclusion has to stop the command. Were it ignored, @all would still include
        // lobby-east, the very door the user meant to spare, and it would be written.
        QTest::newRow("a slip in --exclude")
            << QStringList{"write", "@all", "--exclude", "lobby-esat", "--wiegand", "26"} << none
            << ""
            << "vantrel-cli write: the site has no door 'lobby-esat'; did you mean 'lobby-east'? "
               "('vantrel-cli doors' lists them)";
        QTest::newRow("every door left out")
            << QStringList{"flash", "@lobby", "--exclude", "lobby-*", "x.ROM"} << none << ""
            << "vantrel-cli flash: every door named is excluded too; nothing to do";
    }
    void choosesReaders()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, record);
        QFETCH(QString, read);
        QFETCH(QString, error);
        const QString recordFile = dir_.filePath("site-record.jsonl");
        // This is the file the changesByNameAreRecorded rows write as well. Lines left over from
        // them would change what @failed stands for, so each row starts with no record or with
        // exactly its own lines.
        QFile::remove(recordFile);
        if (!record.isEmpty())
            writeFile(recordFile, (record.join('\n') + '\n').toUtf8());
        arguments.insert(1, "--site");
        arguments.insert(2, site_);
        const CliRun run = runCli(arguments);
        // Comes before the checks, because a failed one returns at once and would leave the record
        // behind for later tests.
        QFile::remove(recordFile);
        if (!error.isEmpty()) {
            QCOMPARE(run.exitCode, 2);
            QCOMPARE(QString::fromUtf8(run.err).split('\n').first(), error);
        } else {
            // An empty stderr and a finished run are all that is asked here; the exit code is left
            // open for the read, audit and dry-run rows that share this branch.
            QVERIFY2(run.finished && run.err.isEmpty(), qPrintable(report(run)));
        }
        // Built in a fixed order, east before west, to match the way the column is written. For
        // the error rows the column is empty, which also proves that neither reader was sent a
        // command.
        QStringList reached;
        if (!east_.commands().empty())
            reached << "east";
        if (!west_.commands().empty())
            reached << "west";
        QCOMPARE(reached.join(' '), read);
    }

    // Without a site, "!NAME" would be taken for a port's name.
    void exclusionsNeedASite()
    {
        // Both spellings have to give the same message, though only the first uses an option; the
        // port named beside them does not make the command valid.
        for (const QStringList& arguments :
             {QStringList{"read", "/dev/ttyS1", "--exclude", "lobby-east"},
              QStringList{"read", "/dev/ttyS1", "!lobby-east"}}) {
            const CliRun run = runCli(arguments);
            QCOMPARE(run.exitCode, 2);
            QCOMPARE(QString::fromUtf8(run.err).split('\n').first(),
                     QString("vantrel-cli read: --exclude and !NAME leave out doors of a site: "
                             "give --site FILE (or VANTREL_SITE)"));
        }
    }

    // A round through the record as apply writes it: the door that failed, and only that
    // one, is what @failed stands for next.
    void retriesTheDoorsThatFailed()
    {
        const QString site = dir_.filePath("retry.toml");
        // The door that cannot be opened stands between two that can, so the run has to carry on
        // past it. The site names its own record file, which keeps these lines out of the one the
        // other tests use.
        writeFile(site,
                  QStringLiteral("record = \"retry-record.jsonl\"\n"
                                 "[groups.lobby]\nsettings = \"lobby.json\"\n[doors]\n"
                                 "lobby-east = { port = \"%1\", group = \"lobby\" }\n"
                                 "gone = { port = \"%2\", group = \"lobby\" }\n"
                                 "lobby-west = { port = \"%3\", group = \"lobby\" }\n")
                      .arg(QString::fromStdString(east_.portPath()), dir_.filePath("no-such-tty"),
                           QString::fromStdString(west_.portPath()))
                      .toUtf8());
        CliRun run = runCli({"apply", "--site", site});
        QVERIFY2(run.exitCode == 1, qPrintable(report(run)));
        // init() has run only once for this test and the first apply talked to both readers, so
        // without this the last check would see that traffic.
        east_.clearRecord();
        west_.clearRecord();
        run = runCli({"apply", "--site", site, "@failed", "--dry-run", "--json"});
        // Still 1: the port of "gone" does not exist on the second run either, and a dry run
        // reports that as a failure too.
        QVERIFY2(run.exitCode == 1, qPrintable(report(run)));
        const QList<QByteArray> lines = run.out.trimmed().split('\n');
        QCOMPARE(QJsonDocument::fromJson(lines.first()).object().value("door").toString(),
                 QString("gone"));
        // The hyphen matters: it matches the two doors lobby-east and lobby-west, but not the
        // group "lobby", which the line for "gone" may well mention.
        QVERIFY2(!run.out.contains("lobby-"), qPrintable(report(run)));
        QVERIFY(east_.commands().empty() && west_.commands().empty());
    }

    // A site over several files on the disk: a pattern's files in sorted order, each file's
    // paths from its own folder, and every fault named with the file it is in.
    void includesFromTheDisk_data()
    {
        QTest::addColumn<QStringList>("files"); // path in the site's folder, then its text
        QTest::addColumn<QString>(
            "expected"); // `doors --names`, or the first fault after the folder
        const QString top = "include = [\"wings/*.toml\"]\n";
        const QString east = "[groups.east]\nsettings = \"east.json\"\n"
                             "[doors]\nlobby-east = { port = \"{east}\", group = \"east\" }\n";
        const QString west = "[doors]\nlobby-west = { port = \"{west}\", group = \"east\" }\n";
        // The files are listed with b before a, but lobby-east from a.toml has to come first. The
        // door in b.toml uses a group that only a.toml defines, so groups are shared across the
        // files.
        QTest::newRow("a pattern, sorted")
            << QStringList{"site.toml",    top,  "wings/b.toml",    west,
                           "wings/a.toml", east, "wings/east.json", R"({"wiegand":26})"}
            << "lobby-east\nlobby-west\n@east\n@all\n";
        QTest::newRow("a fault in an included file")
            << QStringList{"site.toml",       top,
                           "wings/a.toml",    east,
                           "wings/east.json", R"({"wiegand":26})",
                           "wings/b.toml",    "\n" + QString(west).replace("east\" }", "eats\" }")}
            << "/wings/b.toml:3:" + QString::number(35 + int(west_.portPath().size())) +
                   ": door \"lobby-west\" names the group \"eats\", which the site does not "
                   "have (did you mean \"east\"?)";
        // east.json lies beside site.toml, but the group is defined in wings/a.toml, so the file
        // is looked for in wings/ and not found.
        QTest::newRow("a settings file not in the included file's folder")
            << QStringList{"site.toml", top, "wings/a.toml", east, "east.json", R"({"wiegand":26})"}
            << "/wings/a.toml:2:12: {dir}/wings/east.json: cannot read the file named by "
               "\"settings\"";
        QTest::newRow("a loop")
            << QStringList{"site.toml", top, "wings/a.toml", "include = [\"../site.toml\"]\n"}
            << "/wings/a.toml:1:12: a loop of includes: {dir}/site.toml includes "
               "{dir}/wings/a.toml includes {dir}/site.toml";
        // Lines are appended to a record, so taking this one would write them into a file that is
        // part of the site.
        QTest::newRow("the record, an included file")
            << QStringList{"site.toml",       "record = \"wings/a.toml\"\n" + top,
                           "wings/a.toml",    east,
                           "wings/east.json", R"({"wiegand":26})"}
            << "/site.toml:1:10: the site's record {dir}/wings/a.toml is the included site file "
               "{dir}/wings/a.toml; a record is a file of its own";
    }
    void includesFromTheDisk()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString folder = QDir(dir.path()).absolutePath();
        // The list alternates path and text, so each step takes two entries. The folder of each
        // file is made first, because opening a file for writing does not create it.
        for (int i = 0; i + 1 < files.size(); i += 2) {
            QVERIFY(QDir(folder).mkpath(QFileInfo(files[i]).path()));
            QString text = files[i + 1];
            text.replace("{east}", QString::fromStdString(east_.portPath()));
            text.replace("{west}", QString::fromStdString(west_.portPath()));
            writeFile(folder + "/" + files[i], text.toUtf8());
        }
        expected.replace("{dir}", folder);
        const CliRun run = runCli({"doors", "--site", folder + "/site.toml", "--names"});
        // A leading slash marks a row that expects a fault, since its text continues the folder's
        // path; any other text is the full list printed by --names.
        if (expected.startsWith('/')) {
            QCOMPARE(run.exitCode, 2);
            QCOMPARE(QString::fromUtf8(run.err).split('\n').first(), folder + expected);
            return;
        }
        QVERIFY2(run.exitCode == 0, qPrintable(report(run)));
        QCOMPARE(QString::fromUtf8(run.out), expected);
    }

    // --format and --args name one family each; the others keep what the reader holds.
    void writesByFamily()
    {
        // Two formats the command will not name are given known values, so that the end of the
        // test can tell "kept" from "reset". ZFMH is the sharper case: hid is named, but only with
        // --args, and its format must still stay.
        auto held = west_.settings();
        held["ZFMT"] = "D:%08X";
        held["ZFMH"] = "H:%08X";
        west_.setSettings(held);
        const CliRun run =
            runCli({"write", "--site", site_, "lobby-west", "--format", "mifare=M:%08X\\r\\n",
                    "--args", "hid=b3 b2 b1 b0", "--format", "icode=I:%08X", "--json"});
        QVERIFY2(run.exitCode == 0, qPrintable(report(run)));
        const auto stored = west_.storedSettings();
        // The C++ text holds a backslash and a letter for \r and for \n, not the control
        // characters, and the reader has to store those same characters unchanged.
        QCOMPARE(stored.at("ZFMM"), std::string("M:%08X\\r\\n"));
        QCOMPARE(stored.at("ZFMI"), std::string("I:%08X"));
        QCOMPARE(stored.at("ZARH"), std::string("b3 b2 b1 b0"));
        QCOMPARE(stored.at("ZFMT"), std::string("D:%08X"));
        QCOMPARE(stored.at("ZFMH"), std::string("H:%08X"));
        // The JSON line names the door.
        const QJsonObject line = QJsonDocument::fromJson(run.out.trimmed()).object();
        QCOMPARE(line.value("door").toString(), QString("lobby-west"));
    }

private:
    QTemporaryDir dir_;
    // Empty until the first row of refusedAtLoad that mentions {certs}.
    std::unique_ptr<vantrel::testing::TestCertificates> certificates_;
    ReaderSim east_;
    ReaderSim west_;
    // Path of the common site file, set by initTestCase. The tests that need a different or a
    // broken site write another file and leave this one alone.
    QString site_;
};

QTEST_GUILESS_MAIN(SiteNamesTest)
#include "site_names_test.moc"
