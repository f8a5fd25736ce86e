// The window with a site file: the doors lead the port list by name, a door is opened
// through its port as the site resolves it, and a write to it is appended to the site's
// record.
#include "core/site.h"
#include "link/site_file_reader.h"
#include "support/reader_bench.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using vantrel::testing::ReaderBench;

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
};

QTEST_MAIN(SiteWindowTest)
#include "site_window_test.moc"
