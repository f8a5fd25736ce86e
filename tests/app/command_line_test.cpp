// The installed window program on a terminal: --help and --version answer without a
// display (a technician asks over ssh), and what needs the window says why it cannot run.

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Runs the built program once per row as a child process and checks how it ended: the exit code,
// the whole of stdout and a passage of stderr. The files that the site rows name are written by
// initTestCase(), which Qt Test runs before the data rows are made. Each run gets an environment
// stripped of displays, to which a row may add a platform. The rows expect 0 for an answer, 1 for
// a missing display and 2 for arguments or a site that are refused.
QString programPath()
{
    return qEnvironmentVariable("VANTREL_BINARY_DIR") +
           QStringLiteral("/src/app/vantrel-configurator");
}

// The environment of a shell with no desktop session: no display of any kind.
QProcessEnvironment noDisplay()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM goes as well: if the test run itself sets it to offscreen, the program would
    // inherit it and the row without a display would find one.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    return env;
}

} // namespace

class CommandLineTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // A skip in initTestCase() skips the whole class, so no row tries to start a program from
        // a path without its root.
        if (qEnvironmentVariableIsEmpty("VANTREL_BINARY_DIR"))
            QSKIP("VANTREL_BINARY_DIR is not set (run it through ctest)");
        QVERIFY2(QFileInfo::exists(programPath()), qPrintable(programPath()));
        QFile site(sites_.filePath(QStringLiteral("site.toml")));
        QVERIFY(site.open(QIODevice::WriteOnly));
        // The group is misspelt in the door on the fourth line, which is the line number the
        // message has to give.
        site.write("[groups.lobby]\nsettings = \"lobby.json\"\n"
                   "[doors]\na = { port = \"/dev/ttyS0\", group = \"lobbby\" }\n");
        // The settings file really exists, so a missing one cannot be the fault that gets
        // reported.
        QFile settings(sites_.filePath(QStringLiteral("lobby.json")));
        QVERIFY(settings.open(QIODevice::WriteOnly) && settings.write(R"({"wiegand":26})") > 0);
        QFile ownRecord(sites_.filePath(QStringLiteral("own-record.toml")));
        QVERIFY(ownRecord.open(QIODevice::WriteOnly));
        ownRecord.write("record = \"own-record.toml\"\n[groups.lobby]\nsettings = \"lobby.json\"\n"
                        "[doors]\na = { port = \"/dev/ttyS0\", group = \"lobby\" }\n");
    }

    void answers_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("platform"); // QT_QPA_PLATFORM, empty: none
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out"); // a regular expression the whole stdout matches
        QTest::addColumn<QString>("err"); // a regular expression stderr contains

        // Escaped because the dots of a version would otherwise match any character.
        const QString version = QRegularExpression::escape(QStringLiteral(VANTREL_VERSION));
        const QString versionLine =
            QStringLiteral("vantrel-configurator ") + version + QStringLiteral("\n");
        // A dot does not match a line end, so each (.*\n)* stands for any number of whole lines.
        // The pattern fixes the order, -h before -v, and leaves the wording of the rest open.
        const QString help = QStringLiteral(
            "Usage: \\S*vantrel-configurator \\[options\\] \\[FILE.CFG\\]\n(.*\n)*.*-h, "
            "--help.*\n(.*\n)*.*-v, --version.*\n(.*\n)*");
        QTest::newRow("--help") << QStringList{"--help"} << QString() << 0 << help << QString();
        QTest::newRow("-h") << QStringList{"-h"} << QString() << 0 << help << QString();
        QTest::newRow("--version")
            << QStringList{"--version"} << QString() << 0 << versionLine << QString();
        QTest::newRow("-v") << QStringList{"-v"} << QString() << 0 << versionLine << QString();
        // The toolkit's options may come first; they do not hide the request.
        QTest::newRow("--version after -platform")
            << QStringList{"-platform", "offscreen", "--version"} << QString() << 0 << versionLine
            << QString();
        QTest::newRow("window without a display") << QStringList{} << QString() << 1 << QString()
                                                  << QStringLiteral("No display: .*xvfb-run");
        // The offscreen platform takes the place of a display, so the refusal must come from the
        // arguments and not from a missing screen.
        QTest::newRow("unknown option")
            << QStringList{"--bogus"} << QStringLiteral("offscreen") << 2 << QString()
            << QStringLiteral("Unknown option 'bogus'");
        QTest::newRow("two CFG files")
            << QStringList{"a.CFG", "b.CFG"} << QStringLiteral("offscreen") << 2 << QString()
            << QStringLiteral("one CFG file at most, 2 given");
        // A faulty site file keeps the window shut and says each fault where it stands.
        const QString site = sites_.filePath(QStringLiteral("site.toml"));
        QTest::newRow("site with a fault")
            << QStringList{"--site", site} << QStringLiteral("offscreen") << 2 << QString()
            << QRegularExpression::escape(site) +
                   QStringLiteral(":4:\\d+: door \"a\" names the group \"lobbby\", which the "
                                  "site does not have \\(did you mean \"lobby\"\\?\\)");
        // The window writes the record too: one that may not be one is refused alike.
        const QString ownRecord = sites_.filePath(QStringLiteral("own-record.toml"));
        QTest::newRow("site whose record is the site file")
            << QStringList{"--site", ownRecord} << QStringLiteral("offscreen") << 2 << QString()
            << QRegularExpression::escape(ownRecord + QStringLiteral(":1:10: the site's record ")) +
                   QStringLiteral(".*own-record.toml is the site file itself");
        // This file is never written; the row needs a path that does not exist.
        const QString missing = sites_.filePath(QStringLiteral("none.toml"));
        QTest::newRow("site file missing")
            << QStringList{"--site", missing} << QStringLiteral("offscreen") << 2 << QString()
            << QRegularExpression::escape(missing) +
                   QStringLiteral(": cannot read the site file: ");
    }

    void answers()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, platform);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);

        QProcess program;
        QProcessEnvironment env = noDisplay();
        if (!platform.isEmpty())
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        program.setProcessEnvironment(env);
        program.start(programPath(), arguments);
        // False also when the program could not be started, not only after the 60 seconds.
        QVERIFY2(program.waitForFinished(60000), "the program did not end");
        const QString stdOut = QString::fromUtf8(program.readAllStandardOutput());
        const QString stdErr = QString::fromUtf8(program.readAllStandardError());
        // Checked before the exit code, which means nothing after a crash.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QVERIFY2(
            program.exitCode() == exitCode,
            qPrintable(QStringLiteral("exit %1, stderr: %2").arg(program.exitCode()).arg(stdErr)));
        // The pattern must cover all of stdout, so an empty one demands that nothing was printed
        // there.
        const QRegularExpression whole(QRegularExpression::anchoredPattern(out));
        QVERIFY2(whole.match(stdOut).hasMatch(),
                 qPrintable(QStringLiteral("stdout: [") + stdOut + "]"));
        // An empty pattern leaves stderr unchecked; any other may match anywhere in it.
        if (!err.isEmpty())
            QVERIFY2(QRegularExpression(err).match(stdErr).hasMatch(),
                     qPrintable(QStringLiteral("stderr: [") + stdErr + "]"));
    }

private:
    // Lives as long as the test object, so the files are still there for each run of the program,
    // and are removed with it.
    QTemporaryDir sites_;
};

// The test itself needs no display either: it only starts processes.
QTEST_GUILESS_MAIN(CommandLineTest)
#include "command_line_test.moc"
