// The window with a site file: the doors lead the port list by name, a door is opened
// through its port as the site resolves it, and a write to it is appended to the site's
// record; a site file that would crash the TOML reader is refused before the window opens.
#include "core/site.h"
#include "link/site_file_reader.h"
#include "support/reader_bench.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>
#include <utility>

using vantrel::testing::ReaderBench;

namespace {

// The window started with --site FILE, as it ends when the site is refused: its exit code
// and what it wrote on stderr; nothing when the program is not built.
std::optional<std::pair<int, QByteArray>> windowRefusing(const QString& siteFile)
{
    const QString program =
        qEnvironmentVariable("VANTREL_BINARY_DIR") + "/src/app/vantrel-configurator";
    if (!QFileInfo(program).isExecutable())
        return std::nullopt;
    QProcess window;
    window.start(program, {"--site", siteFile});
    if (!window.waitForFinished(60000) || window.exitStatus() != QProcess::NormalExit)
        return std::pair(-1, QByteArray());
    return std::pair(window.exitCode(), window.readAllStandardError());
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

class SiteWindowTest : public QObject
{
    Q_OBJECT
private slots:
    void writesToADoorByName()
    {
        ReaderBench bench;
        START_READER_BENCH(bench);
        QTemporaryDir dir;
        QFile settings(dir.filePath("lobby.json"));
        QVERIFY(settings.open(QIODevice::WriteOnly) && settings.write(R"({"wiegand":26})") > 0);
        settings.close();
        QFile siteFile(dir.filePath("site.toml"));
        QVERIFY(siteFile.open(QIODevice::WriteOnly));
        siteFile.write(QStringLiteral("[groups.lobby]\nsettings = \"lobby.json\"\n[doors]\n"
                                      "lobby-east = { port = \"%1\", group = \"lobby\" }\n")
                           .arg(bench.path())
                           .toUtf8());
        siteFile.close();
        auto read = vantrel::readSiteFromDisk(siteFile.fileName());
        QVERIFY(std::holds_alternative<vantrel::Site>(read));
        bench.window->setSite(
            std::make_shared<const vantrel::Site>(std::get<vantrel::Site>(std::move(read))));

        const QString door = QString::fromUtf8("lobby-east — ") + bench.path();
        QCOMPARE(bench.portBox()->itemText(0), door);
        bench.portBox()->setCurrentIndex(0);
        bench.get<QPushButton>("Button4")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!bench.prompts->messages.isEmpty(), 30000);
        QCOMPARE(bench.prompts->messages.first(), QString::fromUtf8("Успешно записано."));
        QVERIFY(!bench.sim.storedSettings().empty());

        QFile record(dir.filePath("site-record.jsonl"));
        QVERIFY(record.open(QIODevice::ReadOnly));
        const QJsonObject line = QJsonDocument::fromJson(record.readAll().trimmed()).object();
        QCOMPARE(line.value("door").toString(), QString("lobby-east"));
        QCOMPARE(line.value("command").toString(), QString("write (window)"));
        QCOMPARE(line.value("port").toString(), bench.path());
        QCOMPARE(line.value("ok").toBool(), true);
        // The window's default Wiegand type is 26 bits, what the group says.
        QCOMPARE(line.value("matches").toBool(), true);
    }

    // A table header 40,000 levels deep ran the TOML reader out of stack: the window's
    // --site refuses it with its place, before any window opens.
    void refusesASiteNestedTooDeep()
    {
        QTemporaryDir dir;
        const QString siteFile = dir.filePath("deep.toml");
        QByteArray header = "[a";
        for (int i = 1; i < 40000; ++i)
            header += ".a";
        writeFile(siteFile, header + "]\n");
        const auto refused = windowRefusing(siteFile);
        if (!refused)
            QSKIP("vantrel-configurator is not built");
        QCOMPARE(refused->first, 2);
        QVERIFY2(
            refused->second.startsWith(siteFile.toUtf8() + ":1:65: nested deeper than 32 levels"),
            "no fault with its place");
    }

    // The window reads the whole site, its included files too: a fault in one of them is
    // named with that file's path.
    void refusesAFaultInAnIncludedFile()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath("wings"));
        writeFile(dir.filePath("lobby.json"), R"({"wiegand":26})");
        writeFile(dir.filePath("site.toml"),
                  "include = [\"wings/*.toml\"]\n[groups.lobby]\nsettings = \"lobby.json\"\n");
        writeFile(dir.filePath("wings/east.toml"),
                  "[doors]\nd1 = { port = \"/dev/ttyS1\", group = \"loby\" }\n");
        const auto refused = windowRefusing(dir.filePath("site.toml"));
        if (!refused)
            QSKIP("vantrel-configurator is not built");
        QCOMPARE(refused->first, 2);
        QCOMPARE(refused->second.split('\n').first(),
                 dir.filePath("wings/east.toml").toUtf8() +
                     ":2:37: door \"d1\" names the group \"loby\", which the site does not "
                     "have (did you mean \"lobby\"?)");
    }
};

QTEST_MAIN(SiteWindowTest)
#include "site_window_test.moc"
