// vantrel-cli station against simulated readers: the real program watching a temporary
// folder into which the test puts links to the readers' pseudo-terminals, as udev puts
// links into /dev/serial/by-id when adapters are plugged in.
#include "cli/support/cli_process.h"
#include "common/rom_builder.h"
#include "reader_sim.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <memory>
#include <vector>

#include <poll.h>
#include <pty.h>
#include <unistd.h>

using readersim::Faults;
using readersim::ReaderSim;
using vantrel::testing::countField;
using vantrel::testing::patternedPayload;
using vantrel::testing::RomFolder;
using vantrel::testing::startCli;

namespace {

// A whole run with firmware takes a few seconds per reader; a loaded machine, many more.
constexpr int kLineMs = 60000;

const char kSettings[] = R"({"formats":["%02X%02X\\r\\n","","M:%08X\\r\\n","",""],"wiegand":34})";

// A reader that restarts into its new firmware after an upload, as a real one does.
Faults restarting()
{
    Faults f;
    f.restartAfterUpload = std::chrono::milliseconds{100};
    f.versionAfterUpload = "VR-SIM 2.0";
    return f;
}

QString fileIn(const QTemporaryDir& dir, const QString& name, const QByteArray& content)
{
    QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        qFatal("cannot write the fixture file");
    return path;
}

// The station as a running program, with what it has printed so far.
class Station
{
public:
    void start(const QStringList& arguments)
    {
        QObject::connect(&process_, &QProcess::readyReadStandardOutput,
                         [this] { out_ += process_.readAllStandardOutput(); });
        QObject::connect(&process_, &QProcess::readyReadStandardError,
                         [this] { err_ += process_.readAllStandardError(); });
        startCli(process_, QStringList{"station"} + arguments);
        process_.waitForStarted();
    }
    ~Station()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    QString out() const { return QString::fromUtf8(out_); }
    QString err() const { return QString::fromUtf8(err_); }
    QString both() const { return out() + err(); }
    void interrupt() { ::kill(pid_t(process_.processId()), SIGINT); }
    void kill()
    {
        process_.kill();
        process_.waitForFinished();
    }
    bool running() const { return process_.state() != QProcess::NotRunning; }
    int exitCode() const
    {
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    }
    QProcess& process() { return process_; }

private:
    QProcess process_;
    QByteArray out_;
    QByteArray err_;
};

// A hub of simulated readers: plugging one puts its link into the watched folder.
class Hub
{
public:
    explicit Hub(const QString& folder) : folder_(folder) {}
    ReaderSim& add(Faults faults = {})
    {
        sims_.push_back(std::make_unique<ReaderSim>(std::move(faults)));
        std::string error;
        if (!sims_.back()->start(&error))
            why_ = QString::fromStdString(error);
        return *sims_.back();
    }
    bool ok() const { return why_.isEmpty(); }
    QString why() const { return why_; }
    static QString name(int serial)
    {
        return QStringLiteral("usb-Vantrel_SIM_R%1-if00-port0")
            .arg(serial, 4, 10, QLatin1Char('0'));
    }
    QString path(int serial) const { return folder_ + QLatin1Char('/') + name(serial); }
    void plug(const ReaderSim& sim, int serial)
    {
        QDir().mkpath(folder_);
        QFile::link(QString::fromStdString(sim.portPath()), path(serial));
    }
    void unplug(int serial) { QFile::remove(path(serial)); }

private:
    QString folder_;
    std::vector<std::unique_ptr<ReaderSim>> sims_;
    QString why_;
};

#define REQUIRE_HUB(hub)                                                                           \
    do {                                                                                           \
        if (!(hub).ok())                                                                           \
            QSKIP(qPrintable(QStringLiteral("no pseudo-terminal: ") + (hub).why()));               \
    } while (false)

QList<QJsonObject> jsonLines(const QByteArray& text)
{
    QList<QJsonObject> objects;
    for (const QByteArray& line : text.split('\n')) {
        if (line.isEmpty())
            continue;
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            return {};
        objects << doc.object();
    }
    return objects;
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class CliStationTest : public QObject
{
    Q_OBJECT
private slots:
    // One bench session: readers plugged one after another and several at once, one
    // unplugged mid-upload and plugged in again, one failing its verify; Ctrl-C ends it.
    void benchSession()
    {
        QTemporaryDir dir;
        Hub hub(dir.filePath("by-id"));
        ReaderSim& present = hub.add(restarting());
        ReaderSim& first = hub.add(restarting());
        ReaderSim& second = hub.add(restarting());
        ReaderSim& third = hub.add(restarting());
        Faults vanishing = restarting();
        vanishing.vanishAfterBlock = 2;
        ReaderSim& unplugged = hub.add(vanishing);
        Faults forgetful = restarting();
        forgetful.storeInstead["ZFMM"] = "%08X";
        ReaderSim& failing = hub.add(forgetful);
        REQUIRE_HUB(hub);
        hub.plug(present, 1);

        RomFolder roms;
        const QByteArray image = patternedPayload(6 * 262, 7, 3, 256);
        const QString rom = roms.write(image + countField(6 * 262 + 4));
        const QString settings = fileIn(dir, "site.json", kSettings);
        const QString report = dir.filePath("site.report");
        Station station;
        station.start({"--settings", settings, "--flash", rom, "--watch", dir.filePath("by-id"),
                       "--report", report});
        QTRY_VERIFY_WITH_TIMEOUT(station.err().contains("Watching"), kLineMs);

        hub.plug(first, 2);
        QTRY_VERIFY_WITH_TIMEOUT(
            station.out().contains("[1 ok, 0 failed] " + Hub::name(2) +
                                   ": firmware loaded (6 blocks); written, stored and "
                                   "verified (version VR-SIM 2.0)\n"),
            kLineMs);
        hub.plug(second, 3);
        hub.plug(third, 4);
        QTRY_VERIFY_WITH_TIMEOUT(station.out().contains("[3 ok, 0 failed]"), kLineMs);
        for (const int serial : {3, 4})
            QVERIFY2(station.out().contains(Hub::name(serial) + ": firmware loaded"),
                     qPrintable(station.both()));

        // Unplugged after the third block: the port goes, udev's link with it.
        hub.plug(unplugged, 5);
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(QString::fromStdString(unplugged.portPath())),
                                 kLineMs);
        hub.unplug(5);
        QTRY_VERIFY_WITH_TIMEOUT(
            station.err().contains("[3 ok, 1 failed] " + Hub::name(5) +
                                   ": unplugged during block 4 of 6: plug it in again "
                                   "to start over\n"),
            kLineMs);
        // Plugged in again: the same name is set up again and counts once, by its last result.
        unplugged.setFaults(restarting());
        unplugged.leaveBootLoader();
        QVERIFY(unplugged.reappear());
        unplugged.clearRecord();
        hub.plug(unplugged, 5);
        QTRY_VERIFY2_WITH_TIMEOUT(
            station.out().contains("[4 ok, 0 failed] " + Hub::name(5) + ": firmware loaded"),
            qPrintable(station.both()), kLineMs);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(unplugged.bootImage().data()),
                            qsizetype(unplugged.bootImage().size())),
                 image);

        hub.plug(failing, 6);
        QTRY_VERIFY_WITH_TIMEOUT(
            station.err().contains("[4 ok, 1 failed] " + Hub::name(6) +
                                   ": verify: the reader holds other values for ZFMM "
                                   "(format Mifare)\n"),
            kLineMs);
        // No terminal here: no bell.
        QVERIFY(!station.err().contains('\a'));

        station.interrupt();
        QVERIFY(station.process().waitForFinished(kLineMs));
        QCOMPARE(station.exitCode(), 1);
        QVERIFY2(station.out().endsWith(
                     "Summary: 5 reader(s) done, 4 ok, 1 failed\n  failed: " + Hub::name(6) +
                     ": verify: the reader holds other values for ZFMM (format Mifare)\n"),
                 qPrintable(station.both()));
        // The reader present at start was left alone.
        QCOMPARE(present.receivedBytes().size(), std::size_t(0));
        for (ReaderSim* sim : {&first, &second, &third, &unplugged}) {
            QCOMPARE(sim->storedSettings().at("ZFMM"), std::string("M:%08X\\r\\n"));
            QCOMPARE(sim->storedSettings().at("ZWGD"), std::string("34"));
        }

        // One report line per reader done, the failed attempt of the unplugged one included.
        const QList<QJsonObject> lines = jsonLines(fileBytes(report));
        QCOMPARE(lines.size(), 6);
        for (const QJsonObject& line : lines) {
            QCOMPARE(line.value("command").toString(), QString("station"));
            QVERIFY(
                QDateTime::fromString(line.value("time").toString(), Qt::ISODateWithMs).isValid());
            QVERIFY(line.value("time").toString().endsWith('Z'));
            QVERIFY(
                line.value("port").toString().startsWith(dir.filePath("by-id/usb-Vantrel_SIM_R")));
            QVERIFY(line.value("duration_ms").toInteger() > 0);
            QCOMPARE(line.value("version_before").toString(), QString("VR-SIM 1.0"));
        }
        const QJsonObject& done = lines.front();
        QCOMPARE(done.value("ok").toBool(), true);
        QCOMPARE(done.value("version_after").toString(), QString("VR-SIM 2.0"));
        QCOMPARE(done.value("settings_sha256").toString().size(), 64);
        QCOMPARE(done.value("blocks").toInt(), 6);
        const QJsonObject& lost = lines.at(3);
        QCOMPARE(lost.value("port").toString(), hub.path(5));
        QCOMPARE(lost.value("ok").toBool(), false);
        QCOMPARE(lost.value("block").toInt(), 4);
        const QJsonObject& differs = lines.at(5);
        QCOMPARE(differs.value("ok").toBool(), false);
        QCOMPARE(differs.value("differences").toArray().size(), 1);
        QCOMPARE(differs.value("differences").toArray().at(0).toObject().value("held").toString(),
                 QString("%08X"));
    }

    // A reader unplugged mid-upload and plugged back in before the folder is looked at
    // again shows the station the same entry it saw before (a link of one's own that never
    // went, or udev's link made anew with the inode just freed): it is set up again all
    // the same, at the next look.
    void unpluggedReaderBackBehindTheSameEntry()
    {
        QTemporaryDir dir;
        Hub hub(dir.filePath("by-id"));
        Faults vanishing = restarting();
        vanishing.vanishAfterBlock = 2;
        ReaderSim& unplugged = hub.add(vanishing);
        ReaderSim& next = hub.add(restarting());
        REQUIRE_HUB(hub);
        RomFolder roms;
        const QByteArray image = patternedPayload(6 * 262, 7, 3, 256);
        const QString rom = roms.write(image + countField(6 * 262 + 4));
        QVERIFY(QDir().mkpath(dir.filePath("by-id")));
        Station station;
        station.start({"--settings", fileIn(dir, "site.json", kSettings), "--flash", rom, "--watch",
                       dir.filePath("by-id")});
        QTRY_VERIFY2_WITH_TIMEOUT(station.err().contains("Watching"), qPrintable(station.both()),
                                  kLineMs);

        hub.plug(unplugged, 1);
        QTRY_VERIFY_WITH_TIMEOUT(station.err().contains("[0 ok, 1 failed] " + Hub::name(1) +
                                                        ": unplugged during block 4 of 6"),
                                 kLineMs);
        // Back behind the same link, which never went.
        unplugged.setFaults(restarting());
        unplugged.leaveBootLoader();
        QVERIFY(unplugged.reappear());
        // The next reader plugged in makes the station look at the folder again.
        hub.plug(next, 2);
        QTRY_VERIFY2_WITH_TIMEOUT(station.out().contains("[2 ok, 0 failed]"),
                                  qPrintable(station.both()), kLineMs);
        for (const int serial : {1, 2})
            QVERIFY2(station.out().contains(Hub::name(serial) + ": firmware loaded (6 blocks)"),
                     qPrintable(station.both()));
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(unplugged.bootImage().data()),
                            qsizetype(unplugged.bootImage().size())),
                 image);
        station.interrupt();
        QVERIFY(station.process().waitForFinished(kLineMs));
        QCOMPARE(station.exitCode(), 0);
    }

    // While readers work, each one's progress shows: on a terminal (a pseudo-terminal of
    // the test's own as stderr) a live block with one line per reader at work, the block
    // numbers of its firmware among them; in a log, one line per stage and no more.
    void progressWhileReadersWork_data()
    {
        QTest::addColumn<bool>("terminal");
        QTest::newRow("terminal") << true;
        QTest::newRow("log") << false;
    }
    void progressWhileReadersWork()
    {
        QFETCH(bool, terminal);
        constexpr int kColumns = 100;
        int master = -1;
        int slave = -1;
        if (terminal) {
            struct winsize size = {};
            size.ws_col = kColumns;
            size.ws_row = 20;
            if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0)
                QSKIP("no pseudo-terminal for the display");
        }
        QTemporaryDir dir;
        Hub hub(dir.filePath("by-id"));
        std::vector<ReaderSim*> sims;
        for (int i = 0; i < 2; ++i) {
            Faults paced = restarting();
            // At the wire's pace the upload takes seconds: long enough to be watched.
            paced.paceAtWireTime = true;
            sims.push_back(&hub.add(paced));
        }
        REQUIRE_HUB(hub);
        RomFolder roms;
        const QString rom =
            roms.write(patternedPayload(10 * 262, 7, 3, 256) + countField(10 * 262 + 4));
        const QString settings = fileIn(dir, "site.json", kSettings);

        Station station;
        if (terminal)
            station.process().setStandardErrorFile(QString::fromLocal8Bit(::ttyname(slave)));
        station.start({"--settings", settings, "--flash", rom, "--watch", dir.filePath("by-id"),
                       "--expect", "2"});
        QByteArray shown;
        const auto drain = [&] {
            char buffer[4096];
            pollfd p{master, POLLIN, 0};
            while (terminal && ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
                const auto n = ::read(master, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                shown.append(buffer, n);
            }
        };
        QTRY_VERIFY_WITH_TIMEOUT(
            (drain(), shown.contains("Watching") || station.err().contains("Watching")), kLineMs);
        hub.plug(*sims[0], 1);
        hub.plug(*sims[1], 2);
        QTRY_VERIFY_WITH_TIMEOUT((drain(), !station.running()), 2 * kLineMs);
        drain();
        if (terminal) {
            ::close(slave);
            ::close(master);
        }
        QCOMPARE(station.exitCode(), 0);
        QVERIFY2(station.out().contains("[2 ok, 0 failed]"), qPrintable(station.both()));

        const QStringList stages = {"reading its settings", "loading the firmware",
                                    "reading the settings of the new firmware",
                                    "writing and storing the settings",
                                    "reading the settings back"};
        if (terminal) {
            // What each drawing of the block put on a line, without its erase sequences.
            QStringList drawn;
            for (const QByteArray& raw : shown.split('\n')) {
                const qsizetype start = raw.lastIndexOf("\x1b[2K");
                if (start < 0)
                    continue;
                QString line = QString::fromUtf8(raw.mid(start + 4));
                line.remove(QStringLiteral("\x1b[J")).remove(QLatin1Char('\r'));
                QVERIFY2(line.size() < kColumns, qPrintable(line));
                drawn << line;
            }
            const QRegularExpression block(
                "^(usb-\\S+): loading the firmware, block (\\d+) of 10, \\d+%(, \\d+ s left)?$");
            for (int serial : {1, 2}) {
                QSet<int> blocks;
                QStringList seenStages;
                for (const QString& line : drawn) {
                    if (!line.startsWith(Hub::name(serial) + ": "))
                        continue;
                    const auto match = block.match(line);
                    if (match.hasMatch())
                        blocks << match.captured(2).toInt();
                    const QString stage =
                        line.mid(Hub::name(serial).size() + 2).section(QLatin1Char(','), 0, 0);
                    if (seenStages.isEmpty() || seenStages.last() != stage)
                        seenStages << stage;
                }
                // Blocks part-way through, with the time left, as they were acknowledged.
                QVERIFY2(blocks.size() >= 3, qPrintable(drawn.join('\n')));
                QVERIFY2(std::any_of(drawn.cbegin(), drawn.cend(),
                                     [&](const QString& l) {
                                         return l.startsWith(Hub::name(serial)) &&
                                                l.endsWith(" s left");
                                     }),
                         qPrintable(drawn.join('\n')));
                // The stages in their order (a stage as short as a blink may be missed by
                // the drawing, never shown out of turn).
                qsizetype at = -1;
                for (const QString& stage : seenStages) {
                    const qsizetype index = stages.indexOf(stage);
                    QVERIFY2(index > at, qPrintable(seenStages.join(" | ")));
                    at = index;
                }
                QVERIFY2(seenStages.contains("loading the firmware"),
                         qPrintable(seenStages.join(" | ")));
            }
            // The lines that stay stand whole among the drawings.
            QVERIFY(shown.contains(Hub::name(1).toUtf8() + ": plugged in, setting up"));
        } else {
            // A log: each stage once per reader, in order, no block counts, no escapes.
            const QString err = station.err();
            QVERIFY2(!err.contains("\x1b"), qPrintable(err));
            QVERIFY2(!err.contains("block"), qPrintable(err));
            for (int serial : {1, 2}) {
                QStringList said;
                for (const QString& line : err.split('\n'))
                    if (line.startsWith(Hub::name(serial) + ": "))
                        said << line.mid(Hub::name(serial).size() + 2);
                QCOMPARE(said, QStringList{"plugged in, setting up"} + stages);
            }
        }
    }

    // Readers plugged together are set up together on the station's one thread: both
    // uploads are under way at the same moment, and the station holds no more threads while
    // they run than while it only watched.
    void readersProgressTogetherOnOneThread()
    {
        constexpr int kBlocks = 10;
        QTemporaryDir dir;
        Hub hub(dir.filePath("by-id"));
        std::vector<ReaderSim*> sims;
        for (int i = 0; i < 2; ++i) {
            Faults paced = restarting();
            paced.paceAtWireTime = true; // an upload of some seconds
            sims.push_back(&hub.add(paced));
        }
        REQUIRE_HUB(hub);
        RomFolder roms;
        const QString rom =
            roms.write(patternedPayload(kBlocks * 262, 7, 3, 256) + countField(kBlocks * 262 + 4));
        const QString settings = fileIn(dir, "site.json", kSettings);
        Station station;
        station.start({"--settings", settings, "--flash", rom, "--watch", dir.filePath("by-id"),
                       "--expect", "2"});
        QTRY_VERIFY_WITH_TIMEOUT(station.err().contains("Watching"), kLineMs);
        const QString tasks = QStringLiteral("/proc/%1/task").arg(station.process().processId());
        const auto threads = [&tasks] {
            return QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
        };
        const qsizetype watching = threads();
        QVERIFY(watching > 0);

        hub.plug(*sims[0], 1);
        hub.plug(*sims[1], 2);
        const auto midway = [](const ReaderSim* sim) {
            return sim->blocksReceived() >= 1 && sim->blocksReceived() < kBlocks;
        };
        qsizetype working = 0;
        QTRY_VERIFY2_WITH_TIMEOUT((working = threads(), midway(sims[0]) && midway(sims[1])),
                                  qPrintable(station.both()), kLineMs);
        QCOMPARE(working, watching);
        QVERIFY(station.process().waitForFinished(2 * kLineMs));
        QCOMPARE(station.exitCode(), 0);
        QVERIFY2(station.out().contains("[2 ok, 0 failed]"), qPrintable(station.both()));
    }

    // --expect ends the run by itself; a watched folder that does not exist yet is waited
    // for; --json gives one object per reader on stdout and nothing else.
    void expectedReadersEndTheRun()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath("later/by-id");
        Hub hub(folder);
        ReaderSim& a = hub.add();
        ReaderSim& b = hub.add();
        REQUIRE_HUB(hub);
        const QString settings = fileIn(dir, "site.json", kSettings);
        Station station;
        station.start({"--settings", settings, "--watch", folder, "--expect", "2", "--json"});
        QTRY_VERIFY_WITH_TIMEOUT(station.err().contains("does not exist yet"), kLineMs);
        hub.plug(a, 1);
        hub.plug(b, 2);
        QTRY_VERIFY_WITH_TIMEOUT(!station.running(), kLineMs);
        QVERIFY2(station.exitCode() == 0, qPrintable(station.both()));
        QVERIFY2(station.err().contains("Summary: 2 reader(s) done, 2 ok, 0 failed"),
                 qPrintable(station.both()));
        const QList<QJsonObject> lines = jsonLines(station.out().toUtf8());
        QCOMPARE(lines.size(), 2);
        for (const QJsonObject& line : lines) {
            QCOMPARE(line.value("ok").toBool(), true);
            QCOMPARE(line.value("result").toString(),
                     QString("written, stored and verified (version VR-SIM 1.0)"));
            QCOMPARE(line.value("version").toString(), QString("VR-SIM 1.0"));
        }
        // Same settings, same digest.
        QCOMPARE(lines[0].value("settings_sha256").toString(),
                 lines[1].value("settings_sha256").toString());
    }

    // Links removed from the watched folder many at once, round after round, while the
    // next readers are plugged in: a name that is gone when the station looks starts no
    // setup and counts as no reader. Exactly one result per plugged reader.
    void removedLinksAreNoReaders()
    {
        constexpr int kAtOnce = 64;
        constexpr int kRounds = 3;
        QTemporaryDir dir;
        Hub hub(dir.filePath("by-id"));
        std::vector<ReaderSim*> sims;
        sims.reserve(kAtOnce);
        for (int i = 0; i < kAtOnce; ++i)
            sims.push_back(&hub.add());
        ReaderSim& last = hub.add();
        REQUIRE_HUB(hub);
        const QString settings = fileIn(dir, "site.json", kSettings);
        const int expected = kAtOnce * kRounds + 1;
        Station station;
        station.start({"--settings", settings, "--watch", dir.filePath("by-id"), "--json",
                       "--expect", QString::number(expected)});
        QTRY_VERIFY_WITH_TIMEOUT(station.err().contains("Watching"), kLineMs);

        QStringList plugged;
        const auto doneCount = [&station] { return int(jsonLines(station.out().toUtf8()).size()); };
        for (int round = 0; round < kRounds; ++round) {
            // The last round's links all go at once, and this round's readers come at once.
            if (round > 0)
                for (int i = 0; i < kAtOnce; ++i)
                    hub.unplug((round - 1) * kAtOnce + i + 1);
            for (int i = 0; i < kAtOnce; ++i) {
                const int serial = round * kAtOnce + i + 1;
                hub.plug(*sims[std::size_t(i)], serial);
                plugged << hub.path(serial);
            }
            QTRY_VERIFY2_WITH_TIMEOUT(doneCount() >= plugged.size() || !station.running(),
                                      qPrintable(station.err().right(2000)), kLineMs * 3);
            QVERIFY2(station.running(),
                     qPrintable(QStringLiteral("exit %1: ").arg(station.exitCode()) +
                                station.both().right(3000)));
        }
        for (int i = 0; i < kAtOnce; ++i)
            hub.unplug((kRounds - 1) * kAtOnce + i + 1);
        // One more reader after the last removal: the run ends with it, and a setup
        // started for a removed name would have ended it one reader early.
        hub.plug(last, expected);
        plugged << hub.path(expected);
        QVERIFY(station.process().waitForFinished(kLineMs * 3));
        QVERIFY2(station.exitCode() == 0, qPrintable(station.err().right(4000)));
        QVERIFY2(station.err().contains(
                     QStringLiteral("Summary: %1 reader(s) done, %1 ok, 0 failed").arg(expected)),
                 qPrintable(station.err().right(4000)));
        QStringList results;
        for (const QJsonObject& line : jsonLines(station.out().toUtf8())) {
            QVERIFY2(line.value("ok").toBool(), qPrintable(line.value("result").toString()));
            results << line.value("port").toString();
        }
        results.sort();
        plugged.sort();
        QCOMPARE(results, plugged);
    }

    // A first Ctrl-C lets a reader in progress finish; a second stops it, saying so.
    void ctrlCWhileAReaderIsBeingSetUp_data()
    {
        QTest::addColumn<int>("interrupts");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("line");
        QTest::newRow("once: it finishes")
            << 1 << 0 << "[1 ok, 0 failed] " + Hub::name(1) + ": firmware loaded";
        QTest::newRow("twice: it stops")
            << 2 << 1
            << "[0 ok, 1 failed] " + Hub::name(1) + ": stopped by a second Ctrl-C during block ";
    }
    void ctrlCWhileAReaderIsBeingSetUp()
    {
        QFETCH(int, interrupts);
        QFETCH(int, exitCode);
        QFETCH(QString, line);
        QTemporaryDir dir;
        Hub hub(dir.filePath("by-id"));
        Faults paced = restarting();
        paced.paceAtWireTime = true;
        ReaderSim& sim = hub.add(paced);
        REQUIRE_HUB(hub);
        RomFolder roms;
        const QString rom =
            roms.write(patternedPayload(12 * 262, 5, 1, 256) + countField(12 * 262 + 4));
        const QString settings = fileIn(dir, "site.json", kSettings);
        Station station;
        station.start({"--settings", settings, "--flash", rom, "--watch", dir.filePath("by-id")});
        QTRY_VERIFY_WITH_TIMEOUT(station.err().contains("Watching"), kLineMs);
        hub.plug(sim, 1);
        QTRY_VERIFY_WITH_TIMEOUT(sim.blocksReceived() >= 1, kLineMs);
        station.interrupt();
        QTRY_VERIFY_WITH_TIMEOUT(
            station.err().contains("Ctrl-C: finishing the 1 reader(s) in progress"), kLineMs);
        if (interrupts == 2)
            station.interrupt();
        QVERIFY(station.process().waitForFinished(kLineMs));
        QVERIFY2(station.exitCode() == exitCode,
                 qPrintable(station.both() + station.process().readAll()));
        QVERIFY2(station.both().contains(line), qPrintable(station.both()));
        QVERIFY2(station.both().contains("Summary: 1 reader(s) done"), qPrintable(station.both()));
        if (interrupts == 2)
            QVERIFY2(station.err().contains("left half done"), qPrintable(station.both()));
    }

    // Each reader's line is on the disk when it is done: a run killed between two readers
    // loses none, and the next run appends.
    void reportSurvivesAKill()
    {
        QTemporaryDir dir;
        Hub hub(dir.filePath("by-id"));
        ReaderSim& a = hub.add();
        ReaderSim& b = hub.add();
        REQUIRE_HUB(hub);
        const QString settings = fileIn(dir, "site.json", kSettings);
        const QString report = fileIn(dir, "site.report", "{\"earlier\":true}\n");
        {
            Station station;
            station.start(
                {"--settings", settings, "--watch", dir.filePath("by-id"), "--report", report});
            QTRY_VERIFY_WITH_TIMEOUT(station.err().contains("Watching"), kLineMs);
            hub.plug(a, 1);
            QTRY_VERIFY_WITH_TIMEOUT(fileBytes(report).count('\n') == 2, kLineMs);
            station.kill();
        }
        Station next;
        next.start({"--settings", settings, "--watch", dir.filePath("by-id"), "--report", report,
                    "--expect", "1"});
        QTRY_VERIFY_WITH_TIMEOUT(next.err().contains("Watching"), kLineMs);
        hub.plug(b, 2);
        QVERIFY(next.process().waitForFinished(kLineMs));
        QCOMPARE(next.exitCode(), 0);
        const QList<QJsonObject> lines = jsonLines(fileBytes(report));
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines[0].value("earlier").toBool());
        QCOMPARE(lines[1].value("port").toString(), hub.path(1));
        QCOMPARE(lines[2].value("port").toString(), hub.path(2));
    }

    // The files are checked once, at start: a bad one ends the run before anything is
    // watched or sent.
    void badFilesEndTheRunAtStart_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("message");
        QTest::newRow("settings missing") << "settings"
                                          << "cannot read the settings file";
        QTest::newRow("settings not JSON") << "settings-bad"
                                           << "site.json: ";
        // As write refuses it: no reader command may carry a CR.
        QTest::newRow("settings with a CR in the no-card text")
            << "settings-cr"
            << "site.json: no-card text (\"no_card\") holds a control character (CR) that no "
               "reader command may "
               "carry; write \\r as the characters backslash and r";
        QTest::newRow("ROM too short") << "rom"
                                       << "not a ROM file: shorter than its 4-byte length";
        QTest::newRow("report in no folder") << "report"
                                             << "cannot open the report for appending";
    }
    void badFilesEndTheRunAtStart()
    {
        QFETCH(QString, which);
        QFETCH(QString, message);
        QTemporaryDir dir;
        Hub hub(dir.filePath("by-id"));
        ReaderSim& sim = hub.add();
        REQUIRE_HUB(hub);
        hub.plug(sim, 1);
        QString settings = fileIn(dir, "site.json",
                                  which == "settings-bad"  ? "{\"formats\":"
                                  : which == "settings-cr" ? "{\"no_card\":\"No Card\\r\"}"
                                                           : kSettings);
        if (which == "settings")
            settings = dir.filePath("absent.json");
        QStringList args{"station", "--settings",          settings,
                         "--watch", dir.filePath("by-id"), "--include-present"};
        // A file taken by mistake sets the reader up and fails it, then ends the run.
        if (which == "settings-cr")
            args << "--expect"
                 << "1";
        if (which == "rom")
            args << "--flash" << fileIn(dir, "short.ROM", "abc");
        if (which == "report")
            args << "--report" << dir.filePath("no/such/folder/site.report");
        const auto run = vantrel::testing::runCli(args);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(message.toUtf8()), run.err.constData());
        QVERIFY(!run.err.contains("Watching"));
        QCOMPARE(sim.receivedBytes().size(), std::size_t(0));
    }
};

QTEST_GUILESS_MAIN(CliStationTest)
#include "station_test.moc"
