// Door names wherever a port is taken: --site FILE or VANTREL_SITE, a name that is no door
// refused with the nearest one, a site file with a fault refused before anything is sent,
// `doors` in its three forms, write's settings by card family, and flash by door.
#include "cli/support/cli_process.h"
#include "common/rom_builder.h"
#include "common/test_certificates.h"
#include "reader_sim.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using readersim::ReaderSim;
using vantrel::testing::CliRun;
using vantrel::testing::report;
using vantrel::testing::runCli;

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

CliRun runWithSiteVariable(const QStringList& arguments, const QString& site)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VANTREL_SITE"), site);
    process.setProcessEnvironment(environment);
    vantrel::testing::startCli(process, arguments);
    CliRun run;
    run.finished = process.waitForFinished(vantrel::testing::kCliFinishMs);
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

} // namespace

class SiteNamesTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        std::string error;
        if (!east_.start(&error) || !west_.start(&error))
            QSKIP(error.c_str());
        writeFile(dir_.filePath("lobby.json"), R"({"wiegand":26})");
        site_ = dir_.filePath("site.toml");
        writeFile(site_, QStringLiteral("name = \"Test site\"\n"
                                        "[groups.lobby]\nsettings = \"lobby.json\"\n"
                                        "[doors]\n"
                                        "lobby-east = { port = \"%1\", group = \"lobby\" }\n"
                                        "lobby-west = { port = \"%2\", group = \"lobby\" }\n")
                             .arg(QString::fromStdString(east_.portPath()),
                                  QString::fromStdString(west_.portPath()))
                             .toUtf8());
    }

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
        QCOMPARE(west_.commands(), std::vector<std::string>{"ZGET\r"});
    }

    // flash takes doors by name: only the door named gets the image, and its lines carry
    // the door's name.
    void flashesADoorByName()
    {
        vantrel::testing::RomFolder folder;
        const QByteArray body = vantrel::testing::patternedPayload(2 * 262, 7, 3, 256);
        const QString rom = folder.write(body + vantrel::testing::countField(2 * 262 + 4));
        const CliRun run = runCli({"flash", "--site", site_, "lobby-east", rom, "--json"});
        QVERIFY2(run.exitCode == 0, qPrintable(report(run)));
        QVERIFY(west_.commands().empty());
        const std::vector<std::uint8_t> image = east_.bootImage();
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(image.data()), qsizetype(image.size())),
                 body);
        const QJsonObject line = QJsonDocument::fromJson(run.out).object();
        QCOMPARE(line.value("door").toString(), QString("lobby-east"));
        QCOMPARE(line.value("result").toString(), QString("firmware loaded (2 blocks)"));
        east_.leaveBootLoader(); // the door answers the tests after this one
    }

    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("a slip of the keyboard")
            << QStringList{"read", "lobby-esat"}
            << "vantrel-cli read: the site has no door 'lobby-esat'; did you mean 'lobby-east'? "
               "('vantrel-cli doors' "
               "lists them)";
        QTest::newRow("nothing near")
            << QStringList{"write", "boiler", "--wiegand", "26"}
            << "vantrel-cli write: the site has no door 'boiler' ('vantrel-cli doors' "
               "lists them)";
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
        QCOMPARE(QString::fromUtf8(run.err).split('\n').first(), message);
        QVERIFY(east_.commands().empty() && west_.commands().empty());
    }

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
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("fault"); // the first line after "FILE:", up to its end
        const QByteArray groups = "[groups.lobby]\nsettings = \"lobby.json\"\n";
        const QByteArray door = "[doors]\nd1 = { port = \"tcp://gw:4001\", group = \"lobby\" }\n";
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
        QTest::newRow("a host with a trailing blank")
            << "[servers.gw]\nhost = \"127.0.0.2 \"\n" + groups + door
            << "2:8: server \"gw\": host \"127.0.0.2 \": \"127.0.0.2 \" is not a host name or an "
               "IPv4 address";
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
        for (const QStringList& command : {QStringList{"doors"}, QStringList{"apply"}}) {
            const CliRun run = runCli(command + QStringList{"--site", site});
            QCOMPARE(run.exitCode, 2);
            const QString first = QString::fromUtf8(run.err).split('\n').first();
            QVERIFY2(first.startsWith(site + ":" + fault), qPrintable(report(run)));
            QVERIFY2(run.err.endsWith("nothing was sent\n"), qPrintable(report(run)));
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
        writeFile(site, "[groups.lobby]\nsettings = \"lobby.json\"\n[doors]\n"
                        "d1 = { port = \"../pty-\\u001b]0;t\\u0007\", group = \"lobby\" }\n");
        const CliRun run = runCli({"doors", "--site", site});
        QVERIFY2(run.exitCode == 0, qPrintable(report(run)));
        QCOMPARE(QString::fromUtf8(run.out).split('\n').at(1),
                 "d1    lobby  " + QDir(dir_.path()).absolutePath() + "/pty-\\x1b]0;t\\x07");
    }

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

    // --format and --args name one family each; the others keep what the reader holds.
    void writesByFamily()
    {
        auto held = west_.settings();
        held["ZFMT"] = "D:%08X";
        held["ZFMH"] = "H:%08X";
        west_.setSettings(held);
        const CliRun run =
            runCli({"write", "--site", site_, "lobby-west", "--format", "mifare=M:%08X\\r\\n",
                    "--args", "hid=b3 b2 b1 b0", "--format", "icode=I:%08X", "--json"});
        QVERIFY2(run.exitCode == 0, qPrintable(report(run)));
        const auto stored = west_.storedSettings();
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
    std::unique_ptr<vantrel::testing::TestCertificates> certificates_;
    ReaderSim east_;
    ReaderSim west_;
    QString site_;
};

QTEST_GUILESS_MAIN(SiteNamesTest)
#include "site_names_test.moc"
