// 'vantrel-cli apply' at the scale of a building, with simulated readers that pace their
// answers at the wire time of 9600 baud:
//  - apply of 100 doors that all differ from their group, against one such door;
//  - a second apply of 100 doors that already match, against one.
// Each as the median of a few runs, printed as times and ratios.
#include "reader_sim.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kRuns = 3;

// Five settings differ from a fresh reader's: four formats and arguments and the Wiegand type.
const char kSettings[] = R"({"formats":{"mifare":"MF %08X\\r\\n","hid":"HID %08X\\r\\n"},)"
                         R"("arguments":{"mifare":"i3210","hid":"b3 b2 b1 b0"},"wiegand":34})";

struct Times
{
    double fresh = -1;    // apply to doors that all differ
    double matching = -1; // the apply right after it
};

double runApply(const QString& site, int expectedExit)
{
    QProcess process;
    QElapsedTimer clock;
    clock.start();
    process.start(QStringLiteral(VANTREL_CLI_PATH), {"apply", "--site", site});
    process.waitForFinished(600000);
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != expectedExit) {
        std::fprintf(stderr, "apply exit %d\n%s", process.exitCode(),
                     process.readAllStandardError().constData());
        return -1;
    }
    return ms;
}

Times applyDoors(int n)
{
    Times times;
    readersim::Faults paced;
    paced.paceAtWireTime = true;
    std::vector<std::unique_ptr<readersim::ReaderSim>> sims;
    QTemporaryDir dir;
    QString toml = "[groups.doors]\nsettings = \"doors.json\"\n[doors]\n";
    for (int i = 0; i < n; ++i) {
        sims.push_back(std::make_unique<readersim::ReaderSim>(paced));
        std::string error;
        if (!sims.back()->start(&error)) {
            std::fprintf(stderr, "no pseudo-terminal: %s\n", error.c_str());
            return times;
        }
        toml += QStringLiteral("door-%1 = { port = \"%2\", group = \"doors\" }\n")
                    .arg(i)
                    .arg(QString::fromStdString(sims.back()->portPath()));
    }
    QFile settings(dir.filePath("doors.json"));
    QFile site(dir.filePath("site.toml"));
    if (!settings.open(QIODevice::WriteOnly) || settings.write(kSettings) < 0 ||
        !site.open(QIODevice::WriteOnly) || site.write(toml.toUtf8()) < 0)
        return times;
    settings.close();
    site.close();
    times.fresh = runApply(site.fileName(), 0);
    times.matching = runApply(site.fileName(), 0);
    return times;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::vector<double> fresh1, fresh100, match1, match100;
    for (int r = 0; r < kRuns; ++r) {
        const Times one = applyDoors(1);
        const Times hundred = applyDoors(100);
        if (one.fresh < 0 || one.matching < 0 || hundred.fresh < 0 || hundred.matching < 0) {
            std::fprintf(stderr, "an apply run failed\n");
            return 1;
        }
        fresh1.push_back(one.fresh);
        fresh100.push_back(hundred.fresh);
        match1.push_back(one.matching);
        match100.push_back(hundred.matching);
    }
    std::printf("vantrel-cli apply, readers paced at 9600 baud; median of %d runs\n", kRuns);
    std::printf("%-48s %10s %8s %8s\n", "", "time ms", "ratio", "target");
    const double f1 = median(fresh1), f100 = median(fresh100), m1 = median(match1),
                 m100 = median(match100);
    std::printf("%-48s %10.0f %8.3f\n", "1 door, 5 settings differ", f1, 1.0);
    std::printf("%-48s %10.0f %8.3f %8s\n", "100 doors, 5 settings differ", f100, f100 / f1,
                "<= 1.15");
    std::printf("%-48s %10.0f %8.3f\n", "1 door already matching", m1, 1.0);
    std::printf("%-48s %10.0f %8.3f %8s\n", "100 doors already matching", m100, m100 / m1,
                "<= 1.10");
    return 0;
}
