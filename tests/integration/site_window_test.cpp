// The window with a site file: the doors lead the port list by name, a door is opened
// through its port as the site resolves it, a read or write of it is appended to the
// site's record (and said when it cannot be), a write is refused while another writer
// holds the site, and a door left unlike its group is said; a site file that would crash
// the TOML reader is refused before the window opens.
#include "app/site_messages.h"
#include "core/run_identity.h"
#include "core/site.h"
#include "core/site_record.h"
#include "link/site_file_reader.h"
#include "link/site_lock.h"
#include "support/reader_bench.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>
#include <utility>
#ifdef __linux__
#include <sys/mount.h>
#include <unistd.h>
#endif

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

// A site of one door, lobby-east, on the bench's reader, in the group lobby whose settings
// are `groupSettings`, with settings of its own `doorSet` when given; its record
// "site-record.jsonl" beside the site file.
std::optional<vantrel::Site> benchSite(const QTemporaryDir& dir, const ReaderBench& bench,
                                       const QByteArray& groupSettings, const QString& doorSet = {})
{
    writeFile(dir.filePath("lobby.json"), groupSettings);
    writeFile(dir.filePath("site.toml"),
              QStringLiteral("[groups.lobby]\nsettings = \"lobby.json\"\n[doors]\n"
                             "lobby-east = { port = \"%1\", group = \"lobby\"%2 }\n")
                  .arg(bench.path(), doorSet.isEmpty() ? QString() : ", set = " + doorSet)
                  .toUtf8());
    auto read = vantrel::readSiteFromDisk(dir.filePath("site.toml"));
    if (!std::holds_alternative<vantrel::Site>(read))
        return std::nullopt;
    return std::get<vantrel::Site>(std::move(read));
}

// Loads `site` into the bench's window and chooses its door in the port field.
void chooseTheDoor(ReaderBench& bench, vantrel::Site site)
{
    bench.window->setSite(std::make_shared<const vantrel::Site>(std::move(site)));
    bench.portBox()->setCurrentIndex(0);
}

// The record's lines, each as the report reads it.
std::vector<vantrel::RecordLine> recordLines(const QString& path)
{
    QFile record(path);
    if (!record.open(QIODevice::ReadOnly))
        return {};
    return vantrel::ParseRecord(record.readAll().toStdString());
}

// A file system of 64 KiB at `folder`, filled up but for one page; false, with why, where none can
// be made.
bool mountFullFileSystem(const QString& folder, QString* why)
{
#ifdef __linux__
    if (::geteuid() != 0) {
        *why = QStringLiteral("a small file system is mounted only as root");
        return false;
    }
    if (::mount("tmpfs", folder.toLocal8Bit().constData(), "tmpfs", 0, "size=64k") != 0) {
        *why = QStringLiteral("tmpfs not mounted: ") + QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    QFile filler(folder + "/filler");
    if (!filler.open(QIODevice::WriteOnly)) {
        *why = filler.errorString();
        return false;
    }
    const QByteArray block(4096, 'x');
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    // One page is left free: the site's lock file takes it as the write begins, and the
    // record's line finds the disk full.
    filler.close();
    return filler.resize(filler.size() - 4096);
#else
    Q_UNUSED(folder);
    *why = QStringLiteral("a tmpfs is mounted only on Linux");
    return false;
#endif
}

void unmount(const QString& folder)
{
#ifdef __linux__
    ::umount2(folder.toLocal8Bit().constData(), MNT_DETACH);
#else
    Q_UNUSED(folder);
#endif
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
        auto site = benchSite(dir, bench, R"({"wiegand":26})");
        QVERIFY(site);
        const std::string siteSha256 = site->sha256;
        chooseTheDoor(bench, std::move(*site));

        const QString door = QString::fromUtf8("lobby-east — ") + bench.path();
        QCOMPARE(bench.portBox()->itemText(0), door);
        bench.get<QPushButton>("writeButton")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!bench.prompts->messages.isEmpty(), 30000);
        // The window's default Wiegand type is 26 bits, what the group says: no word of a
        // difference.
        QCOMPARE(bench.prompts->messages, QStringList{QString::fromUtf8("Успешно записано.")});
        QVERIFY(!bench.sim.storedSettings().empty());

        // Written ahead: the intent, naming what was to be sent, then the outcome.
        const auto lines = recordLines(dir.filePath("site-record.jsonl"));
        QCOMPARE(lines.size(), std::size_t(2));
        const vantrel::RecordLine& intent = lines.front();
        QVERIFY(intent.phase == vantrel::RecordPhase::Intent);
        QCOMPARE(intent.command, std::string("write (window)"));
        QVERIFY(std::any_of(intent.sending.begin(), intent.sending.end(),
                            [](const vantrel::RecordChange& c) { return c.key == "ZWGD"; }));
        const vantrel::RecordLine& line = lines.back();
        QVERIFY(line.phase == vantrel::RecordPhase::Outcome);
        QCOMPARE(line.identity.run.run, intent.identity.run.run);
        QCOMPARE(line.door, std::string("lobby-east"));
        QCOMPARE(line.command, std::string("write (window)"));
        QCOMPARE(line.port, bench.path().toStdString());
        QCOMPARE(line.ok, true);
        QCOMPARE(line.result, std::string("written and stored"));
        // Every setting the reader acknowledged; the window reads nothing before or after
        // its writing, so the line claims no match and no value before.
        QVERIFY(!line.changes.empty());
        QVERIFY(std::any_of(line.changes.begin(), line.changes.end(),
                            [](const vantrel::RecordChange& c) {
                                return c.key == "ZWGD" && c.after == 26 && c.before.is_null();
                            }));
        QVERIFY(!line.matches);
        QCOMPARE(line.identity.run.run.size(), std::size_t(16));
        QVERIFY(!line.identity.run.user.empty());
        QCOMPARE(line.identity.siteSha256, siteSha256);
        QVERIFY(!line.identity.settingsSha256.empty());
    }

    // A read of a door is recorded too, against its group: one run per job, so a read and
    // a write of one session are told apart.
    void recordsAReadOfADoor()
    {
        ReaderBench bench;
        START_READER_BENCH(bench);
        QTemporaryDir dir;
        auto site = benchSite(dir, bench, R"({"wiegand":26})");
        QVERIFY(site);
        chooseTheDoor(bench, std::move(*site));
        bench.get<QPushButton>("readButton")->click();
        QTRY_COMPARE_WITH_TIMEOUT(bench.prompts->messages.size(), 1, 30000);
        QCOMPARE(bench.prompts->messages.first(), QString::fromUtf8("Настройки прочитаны."));
        bench.get<QPushButton>("writeButton")->click();
        QTRY_COMPARE_WITH_TIMEOUT(bench.prompts->messages.size(), 2, 30000);

        const auto lines = recordLines(dir.filePath("site-record.jsonl"));
        // The read's outcome; the write's intent and outcome.
        QCOMPARE(lines.size(), std::size_t(3));
        const vantrel::RecordLine& read = lines.front();
        QCOMPARE(read.command, std::string("read (window)"));
        QCOMPARE(read.result, std::string("read"));
        QVERIFY(read.changes.empty());
        QVERIFY(!read.versionBefore.empty());
        QVERIFY(read.matches.has_value());
        QCOMPARE(lines.back().command, std::string("write (window)"));
        QVERIFY(read.identity.run.run != lines.back().identity.run.run);
    }

    // While an apply holds the site, a write from the window sends nothing and says who
    // holds it; the window stays usable, and writes once the site is free.
    void refusesAWriteWhileTheSiteIsLocked()
    {
        ReaderBench bench;
        START_READER_BENCH(bench);
        QTemporaryDir dir;
        auto site = benchSite(dir, bench, R"({"wiegand":26})");
        QVERIFY(site);
        const vantrel::RunIdentity apply{"00000000000000aa", "installer", "laptop-7", "1.0"};
        auto lock = vantrel::takeSiteLock(*site, apply);
        QVERIFY(std::holds_alternative<vantrel::SiteLock>(lock));
        chooseTheDoor(bench, std::move(*site));

        bench.get<QPushButton>("writeButton")->click();
        QTRY_COMPARE_WITH_TIMEOUT(bench.prompts->messages.size(), 1, 30000);
        const QString refusal = bench.prompts->messages.first();
        QVERIFY2(refusal.startsWith(
                     QString::fromUtf8(
                         "На этом объекте уже идёт другая запись (процесс %1, пользователь "
                         "installer, компьютер laptop-7, с ")
                         .arg(QCoreApplication::applicationPid())),
                 qPrintable(refusal));
        QVERIFY(refusal.endsWith(QString::fromUtf8("). Ничего не отправлено.")));
        QVERIFY(bench.sim.commands().empty());
        QVERIFY(!bench.window->portBusy());
        QVERIFY(bench.get<QPushButton>("writeButton")->isEnabled());
        QVERIFY(recordLines(dir.filePath("site-record.jsonl")).empty());

        std::get<vantrel::SiteLock>(lock).release();
        bench.get<QPushButton>("writeButton")->click();
        QTRY_COMPARE_WITH_TIMEOUT(bench.prompts->messages.size(), 2, 30000);
        QCOMPARE(bench.prompts->messages.last(), QString::fromUtf8("Успешно записано."));
    }

    // A line that cannot reach the record is said under the write's own message, with the
    // system's reason; the write itself stands.
    void saysARecordThatCannotBeWritten_data()
    {
        QTest::addColumn<bool>("fullDisk");
        QTest::addColumn<QString>("reason");
        QTest::newRow("record is a folder") << false << QString("Is a directory");
        QTest::newRow("64 KiB file system full") << true << QString("No space left on device");
    }
    void saysARecordThatCannotBeWritten()
    {
        QFETCH(bool, fullDisk);
        QFETCH(QString, reason);
        ReaderBench bench;
        START_READER_BENCH(bench);
        QTemporaryDir dir;
        auto site = benchSite(dir, bench, R"({"wiegand":26})");
        QVERIFY(site);
        const QString place = dir.filePath("records");
        QVERIFY(QDir(dir.path()).mkpath("records"));
        QString record = place;
        if (fullDisk) {
            QString why;
            if (!mountFullFileSystem(place, &why))
                QSKIP(qPrintable(why));
            record = place + "/site-record.jsonl";
        }
        const auto unmountAtEnd = qScopeGuard([&] {
            if (fullDisk)
                unmount(place);
        });
        site->record = record.toStdString();
        chooseTheDoor(bench, std::move(*site));

        bench.get<QPushButton>("writeButton")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!bench.prompts->messages.isEmpty(), 30000);
        // The intent could not be written, so nothing was sent: the reader keeps its settings.
        QCOMPARE(bench.prompts->messages,
                 QStringList{QString::fromUtf8("Настройки не записаны: журнал объекта не принял "
                                               "строку о том, что будет отправлено. Считыватель "
                                               "сохраняет прежние настройки.\nСтрока в журнал "
                                               "объекта %1 не записана: %2.")
                                 .arg(record, reason)});
        QVERIFY(bench.sim.receivedBytes().empty());
        QVERIFY(!bench.window->portBusy());
    }

    // A write of the window's settings over a group (or a door's own settings) that says
    // otherwise leaves the door unlike what the site gives it: the window says so, by the
    // captions of its fields.
    void saysADoorNowUnlikeItsGroup_data()
    {
        QTest::addColumn<QByteArray>("group");
        QTest::addColumn<QString>("doorSet");
        QTest::addColumn<QString>("said");
        QTest::newRow("the group's settings")
            << QByteArray(R"({"wiegand":34,"no_card":"gone"})") << QString()
            << QString::fromUtf8("Дверь lobby-east теперь отличается от группы lobby: Карта "
                                 "убрана, Wiegand.");
        QTest::newRow("the door's own over its group's")
            << QByteArray(R"({"no_card":"gone"})") << "{ wiegand = 34 }"
            << QString::fromUtf8("Дверь lobby-east теперь отличается от того, что ей задаёт "
                                 "объект (группа lobby и её собственные настройки): Карта "
                                 "убрана, Wiegand.");
    }
    void saysADoorNowUnlikeItsGroup()
    {
        QFETCH(QByteArray, group);
        QFETCH(QString, doorSet);
        QFETCH(QString, said);
        ReaderBench bench;
        START_READER_BENCH(bench);
        QTemporaryDir dir;
        auto site = benchSite(dir, bench, group, doorSet);
        QVERIFY(site);
        chooseTheDoor(bench, std::move(*site));
        bench.get<QPushButton>("writeButton")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!bench.prompts->messages.isEmpty(), 30000);
        QCOMPARE(bench.prompts->messages,
                 QStringList{QString::fromUtf8("Успешно записано.\n") + said});
    }

    // A door's name leads its item and is shown from its start in the field, however long
    // the port after it; the list is wide enough for every item whole. With
    // VANTREL_SCREENSHOT=FILE.png the window and its open list are shot there.
    void showsADoorsNameFromItsStart()
    {
        ReaderBench bench;
        START_READER_BENCH(bench);
        QTemporaryDir dir;
        writeFile(dir.filePath("lobby.json"), R"({"wiegand":26})");
        writeFile(dir.filePath("site.toml"),
                  "[groups.lobby]\nsettings = \"lobby.json\"\n[doors]\n"
                  "north-wing-staff = { port = \"rfc2217://10.0.4.17:7004\", group = "
                  "\"lobby\" }\n");
        auto read = vantrel::readSiteFromDisk(dir.filePath("site.toml"));
        QVERIFY(std::holds_alternative<vantrel::Site>(read));
        bench.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(bench.window.get()));
        chooseTheDoor(bench, std::get<vantrel::Site>(std::move(read)));
        QComboBox* field = bench.portBox();
        QCOMPARE(field->currentText(),
                 QString::fromUtf8("north-wing-staff — rfc2217://10.0.4.17:7004"));
        QCOMPARE(field->lineEdit()->cursorPosition(), 0);

        field->showPopup();
        QAbstractItemView* list = field->view();
        QTRY_VERIFY(list->isVisible());
        QVERIFY(list->width() >= list->sizeHintForColumn(0));
        QCOMPARE(field->lineEdit()->cursorPosition(), 0);
        if (qEnvironmentVariableIsSet("VANTREL_SCREENSHOT")) {
            const QString path = qEnvironmentVariable("VANTREL_SCREENSHOT");
            bench.window->grab().save(path);
            list->window()->grab().save(QString(path).replace(".png", "-list.png"));
        }
        field->hidePopup();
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
