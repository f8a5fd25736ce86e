// 'vantrel-cli apply --batch 1,10%,100%' over a 1,000-door site split over included files,
// against a fleet of simulated readers paced at 9600 baud, every door needing one setting
// written, stored and read back: how long each batch takes, as a ratio to the apply of one
// door alone, and the whole rollout as a ratio to one door and to the same apply without
// batches. A batch ends when its last door's outcome is on the disk: the record's "time" of
// that line, the batch before's (or the program's start) being where it began.
// Medians of three runs; every reader is given its old settings back before each run.
// Only loopback addresses are used.
#include "fleet.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kDoors = 1000;
constexpr int kDoorsPerWing = 20;
constexpr int kRuns = 3;
constexpr int kRunLimitMs = 300000;
const char kBatches[] = "1,10%,100%";
// A fresh simulated reader holds Wiegand 26: every door gets one setting.
const char kGroupSettings[] = R"({"wiegand":34})";

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray doorName(int i)
{
    return QByteArray("door-") + QByteArray::number(i).rightJustified(4, '0');
}

// The site file with its group, including one file per wing of kDoorsPerWing doors; the
// wings' names sort in the doors' order.
bool writeCampus(const QString& folder, const readersim::Fleet& fleet, int doors)
{
    QDir().mkpath(folder + "/wings");
    if (!writeFile(folder + "/doors.json", kGroupSettings) ||
        !writeFile(folder + "/site.toml", "include = [\"wings/*.toml\"]\n[groups.doors]\n"
                                          "settings = \"doors.json\"\n"))
        return false;
    for (int first = 0; first < doors; first += kDoorsPerWing) {
        QByteArray toml = "[doors]\n";
        for (int i = first; i < std::min(doors, first + kDoorsPerWing); ++i)
            toml += doorName(i) +
                    " = { port = \"tcp://127.0.0.1:" + QByteArray::number(fleet.port(i)) +
                    "\", group = \"doors\" }\n";
        const QString wing = QStringLiteral("%1/wings/wing-%2.toml")
                                 .arg(folder)
                                 .arg(first / kDoorsPerWing, 3, 10, QLatin1Char('0'));
        if (!writeFile(wing, toml))
            return false;
    }
    return true;
}

struct Run
{
    bool ok = false;
    qint64 startedMs = 0; // since the epoch
    double wallMs = 0;
    // Each door's outcome line's time, since the epoch.
    std::map<std::string, qint64> outcomeMs;
};

Run apply(const QString& folder, const QStringList& options)
{
    Run run;
    QFile::remove(folder + "/site-record.jsonl");
    QProcess cli;
    cli.setProgram(VANTREL_CLI_PATH);
    cli.setArguments(QStringList{"apply", "--site", folder + "/site.toml"} + options);
    cli.setStandardOutputFile(QProcess::nullDevice());
    cli.setStandardErrorFile(folder + "/stderr.txt");
    run.startedMs = QDateTime::currentMSecsSinceEpoch();
    QElapsedTimer clock;
    clock.start();
    cli.start();
    const bool finished = cli.waitForFinished(kRunLimitMs);
    run.wallMs = double(clock.nsecsElapsed()) / 1e6;
    if (!finished) {
        cli.kill();
        cli.waitForFinished();
        return run;
    }
    run.ok = cli.exitStatus() == QProcess::NormalExit && cli.exitCode() == 0;
    QFile record(folder + "/site-record.jsonl");
    if (!record.open(QIODevice::ReadOnly))
        return run;
    while (!record.atEnd()) {
        const QJsonObject line = QJsonDocument::fromJson(record.readLine()).object();
        if (line.value("phase").toString() != "outcome")
            continue;
        run.outcomeMs[line.value("door").toString().toStdString()] =
            QDateTime::fromString(line.value("time").toString(), Qt::ISODateWithMs)
                .toMSecsSinceEpoch();
    }
    return run;
}

// Every reader back at the settings it held before the first run.
void restore(readersim::Fleet& fleet, const std::vector<std::map<std::string, std::string>>& held)
{
    for (int i = 0; i < int(held.size()); ++i)
        fleet.setSettings(i, held[std::size_t(i)]);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Readers short of descriptors: the fleet's listen names the port it could not have.
    readersim::Fleet fleet(kDoors);
    std::string error;
    if (!fleet.listen("127.0.0.1", 0, &error)) {
        std::fprintf(stderr, "the fleet cannot listen: %s\n", error.c_str());
        return 1;
    }
    fleet.start();
    std::vector<std::map<std::string, std::string>> held;
    for (int i = 0; i < kDoors; ++i)
        held.push_back(fleet.settings(i));
    QTemporaryDir dir;
    const QString one = dir.filePath("one");
    const QString campus = dir.filePath("campus");
    if (!dir.isValid() || !writeCampus(one, fleet, 1) || !writeCampus(campus, fleet, kDoors))
        return 1;

    // The batches' doors, in the site's order.
    const std::vector<int> batchCounts = {1, kDoors / 10, kDoors - 1 - kDoors / 10};
    std::vector<double> oneDoor;
    std::vector<double> whole;
    std::vector<double> unbatched;
    std::vector<std::vector<double>> batches(batchCounts.size());
    for (int r = 0; r < kRuns; ++r) {
        restore(fleet, held);
        const Run single = apply(one, {});
        restore(fleet, held);
        const Run all = apply(campus, {});
        restore(fleet, held);
        const Run batched = apply(campus, {"--batch", kBatches});
        if (!single.ok || !all.ok || !batched.ok || int(batched.outcomeMs.size()) != kDoors) {
            std::fprintf(stderr, "a run failed (see %s/stderr.txt)\n", qPrintable(campus));
            return 1;
        }
        oneDoor.push_back(single.wallMs);
        unbatched.push_back(all.wallMs);
        whole.push_back(batched.wallMs);
        qint64 begun = batched.startedMs;
        int first = 0;
        for (std::size_t b = 0; b < batchCounts.size(); ++b) {
            qint64 ended = 0;
            for (int i = first; i < first + batchCounts[b]; ++i)
                ended = std::max(ended, batched.outcomeMs.at(doorName(i).toStdString()));
            batches[b].push_back(double(ended - begun));
            begun = ended;
            first += batchCounts[b];
        }
    }
    fleet.stop();

    const double unit = median(oneDoor);
    std::printf("apply of %d doors over %d included files, one setting each, 9600 baud, "
                "medians of %d runs\n",
                kDoors, kDoors / kDoorsPerWing, kRuns);
    std::printf("%-34s %10s %12s\n", "", "ms", "x one door");
    std::printf("%-34s %10.0f %12.2f\n", "one door alone (the whole run)", unit, 1.0);
    for (std::size_t b = 0; b < batches.size(); ++b) {
        const double ms = median(batches[b]);
        std::printf("%-34s %10.0f %12.2f\n",
                    qPrintable(QStringLiteral("batch %1 (%2 door%3)")
                                   .arg(b + 1)
                                   .arg(batchCounts[b])
                                   .arg(batchCounts[b] == 1 ? "" : "s")),
                    ms, ms / unit);
    }
    std::printf("%-34s %10.0f %12.2f\n",
                qPrintable(QStringLiteral("--batch %1, whole").arg(kBatches)), median(whole),
                median(whole) / unit);
    std::printf("%-34s %10.0f %12.2f\n", "no batches, whole", median(unbatched),
                median(unbatched) / unit);
    std::printf("(batch 1 counts from the program's start, each later one from the end of the "
                "batch before; ratios, never a test)\n");
    return 0;
}
