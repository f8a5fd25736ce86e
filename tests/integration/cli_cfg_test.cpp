// The command line's CFG file is the window's: for the same reader, "read --cfg" and the
// window's reading followed by its save give the same bytes.
#include "cli/support/cli_process.h"
#include "support/reader_bench.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using vantrel::testing::CliRun;
using vantrel::testing::ReaderBench;
using vantrel::testing::runCli;

namespace {

// Gives a simulated reader chosen settings, reads it once with the command line and once through
// the window, and compares the two saved files byte for byte. The command line goes first and has
// exited before the window chooses the port, so the two never compete for it.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class CliCfgTest : public QObject
{
    Q_OBJECT
private slots:
    void sameBytesAsTheWindow_data()
    {
        QTest::addColumn<QByteArray>("noCard");
        QTest::addColumn<QByteArray>("mifareFormat");
        QTest::addColumn<QByteArray>("compatibility");
        QTest::newRow("fresh reader")
            << QByteArray("No Card\\r\\n") << QByteArray("") << QByteArray("0");
        // The doubled backslashes put the characters \r\n and \x41 into the setting as text, not
        // as control bytes, so both writers have to escape them alike.
        QTest::newRow("Cyrillic, quotes and backslashes")
            << QByteArray("\xCD\xE5\xF2 \"\xEA\xE0\xF0\xF2\xFB\"\\r\\n")
            << QByteArray("MF \\x41 \"%s\"") << QByteArray("1");
        QTest::newRow("empty no-card text leaves the member out")
            << QByteArray("") << QByteArray("x") << QByteArray("0");
    }
    void sameBytesAsTheWindow()
    {
        QFETCH(QByteArray, noCard);
        QFETCH(QByteArray, mifareFormat);
        QFETCH(QByteArray, compatibility);
        ReaderBench bench;
        START_READER_BENCH(bench);
        // A changed copy of the whole map goes back, so settings other than these three keep their
        // values.
        auto settings = bench.sim.settings();
        settings["ZNOC"] = noCard.toStdString();
        settings["ZFMM"] = mifareFormat.toStdString();
        settings["ZDIR"] = compatibility.toStdString();
        bench.sim.setSettings(settings);

        QTemporaryDir dir;
        const QString fromCli = dir.filePath("cli.CFG");
        const CliRun run = runCli({"read", bench.path(), "--cfg", fromCli});
        QVERIFY2(run.exitCode == 0, run.err.constData());

        bench.choosePort();
        bench.window->readSettingsFromReader();
        QCOMPARE(bench.prompts->messages.last(), QString::fromUtf8("Настройки прочитаны."));
        bench.prompts->fileToSave = dir.filePath("window.CFG");
        bench.window->saveCfgFile();
        const QByteArray saved = readFile(bench.prompts->fileToSave);
        // readFile returns an empty array for a file it cannot open, so two missing files would
        // compare equal without this check.
        QVERIFY(!saved.isEmpty());
        QCOMPARE(readFile(fromCli), saved);
    }
};

QTEST_MAIN(CliCfgTest)
#include "cli_cfg_test.moc"
