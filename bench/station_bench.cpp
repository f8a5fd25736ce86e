// The provisioning station and the audit at scale, with simulated readers that pace their
// answers at the wire time of 9600 baud:
//  - 16 readers plugged at once, and 16 plugged one after another within one second, each
//    set up (written, stored, verified) by 'vantrel-cli station': the time until all are
//    done, and the longest time one reader took from its plugging, as ratios to one
//    reader alone;
//  - how soon a reader hears its first byte after its port appears;
//  - 'vantrel-cli audit' of 32 readers against one.
#include "reader_sim.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr int kRuns = 3;

// The raw string keeps both backslashes, so the JSON text holds \\r and decoding it yields a
// backslash and an r, not a control character. The five formats pair by position with the five
// argument lists.
const char kSettings[] =
    R"({"q7_emulation":"1","formats":["%02X%02X%02X%02X\\r\\n","EM %d","MF %d","HID %d","IC %d"],)"
    R"("arguments":["b0 b1 b2 b3","w01","w23","i0123","b7"],"no_card":"none\\r\\n",)"
    R"("wiegand":34,"byte_order":"76543210"})";

using Sims = std::vector<std::unique_ptr<readersim::ReaderSim>>;

// Appends `n` started readers to `sims`. The vector holds pointers, so its growth never moves a
// running reader. On failure the readers made so far stay in `sims` and end with the caller's
// vector.
bool makeSims(Sims& sims, int n)
{
    readersim::Faults paced;
    paced.paceAtWireTime = true;
    for (int i = 0; i < n; ++i) {
        sims.push_back(std::make_unique<readersim::ReaderSim>(paced));
        std::string error;
        if (!sims.back()->start(&error)) {
            std::fprintf(stderr, "no pseudo-terminal: %s\n", error.c_str());
            return false;
        }
    }
    return true;
}

// The times mean something only when `ok` is set; an early return leaves them at zero.
struct StationRun
{
    bool ok = false;
    double allDoneMs = 0;       // first plug to the last reader's line
    double longestReaderMs = 0; // the longest plug-to-line time of one reader
    double latestStartMs = 0;   // the longest plug-to-first-byte time
};

// Plugs `n` readers into a watched folder, `spreadMs` apart in all, and times them.
StationRun station(int n, int spreadMs, const QString& settingsFile)
{
    StationRun run;
    Sims sims;
    if (!makeSims(sims, n))
        return run;
    QTemporaryDir dir;
    const QString folder = dir.filePath("by-id");
    QDir().mkpath(folder);
    QProcess process;
    QByteArray out;
    QElapsedTimer clock;
    std::map<QString, double> doneAt;
    // Output arrives in arbitrary pieces, so it gathers in `out` and only whole lines are cut off;
    // a partial line waits for its rest.
    QObject::connect(&process, &QProcess::readyReadStandardOutput, [&] {
        out += process.readAllStandardOutput();
        qsizetype end;
        while ((end = out.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(out.left(end));
            out.remove(0, end + 1);
            // The reader's name lies between "] " and the next ": ". In "[1] usb-SIM_3-if00-port0:
            // x", `name` is 2 and `colon` is 24, so 20 characters are taken from index 4. Lines of
            // another shape are ignored, and a second line for one name replaces its time.
            const qsizetype name = line.indexOf(QStringLiteral("] "));
            const qsizetype colon = line.indexOf(QStringLiteral(": "), name);
            if (line.startsWith('[') && name > 0 && colon > name)
                doneAt[line.mid(name + 2, colon - name - 2)] = double(clock.nsecsElapsed()) / 1e6;
        }
    });
    QByteArray err;
    QObject::connect(&process, &QProcess::readyReadStandardError,
                     [&] { err += process.readAllStandardError(); });
    process.start(
        QStringLiteral(VANTREL_CLI_PATH),
        {"station", "--settings", settingsFile, "--watch", folder, "--expect", QString::number(n)});
    process.waitForStarted();
    // Plugging starts once the station watches.
    while (!err.contains("Watching") && process.state() == QProcess::Running)
        process.waitForReadyRead(50);

    // -1 marks an event not yet seen, since 0 is a valid time on this clock.
    std::vector<double> pluggedAt(std::size_t(n), -1), firstByteAt(std::size_t(n), -1);
    // Started only now, so that launching the process does not count in any figure.
    clock.start();
    int plugged = 0;
    while (process.state() == QProcess::Running) {
        const double now = double(clock.nsecsElapsed()) / 1e6;
        // Reader k is due at spreadMs * k / (n - 1): for 16 readers over 1000 ms, at 0, 66.7,
        // 133.3 and so on to 1000. A spread of 0 plugs all in one pass, a late pass catches up on
        // those overdue, and the test for one reader avoids dividing by zero.
        while (plugged < n && (n == 1 || now >= double(spreadMs) * plugged / (n - 1))) {
            const QString name = QStringLiteral("usb-SIM_%1-if00-port0").arg(plugged);
            // A symbolic link to the pseudo-terminal plays the device appearing; its name is the
            // key that the output handler later stores.
            QFile::link(QString::fromStdString(sims[std::size_t(plugged)]->portPath()),
                        folder + '/' + name);
            pluggedAt[std::size_t(plugged)] = double(clock.nsecsElapsed()) / 1e6;
            ++plugged;
        }
        // First bytes are found by polling, so these times are only as fine as one pass of the
        // loop.
        for (int i = 0; i < plugged; ++i)
            if (firstByteAt[std::size_t(i)] < 0 && !sims[std::size_t(i)]->receivedBytes().empty())
                firstByteAt[std::size_t(i)] = double(clock.nsecsElapsed()) / 1e6;
        // Delivers the process's output and its end. Without it the handlers would not run here
        // and the state would stay Running.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QThread::msleep(1);
        if (clock.elapsed() > 600000)
            break;
    }
    process.waitForFinished(60000);
    // `doneAt` is keyed by name, so its size counts distinct readers: one reported twice cannot
    // make up for one that is missing.
    run.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 &&
             int(doneAt.size()) == n;
    if (!run.ok) {
        std::fprintf(stderr, "state %d exit %d lines %d after %lld ms\n", int(process.state()),
                     process.exitCode(), int(doneAt.size()), (long long)clock.elapsed());
        std::fprintf(stderr, "%s", (err + process.readAllStandardError()).constData());
        return run;
    }
    for (int i = 0; i < n; ++i) {
        // The name must be built exactly as at plugging, because operator[] gives 0 for an unknown
        // one.
        const double done = doneAt[QStringLiteral("usb-SIM_%1-if00-port0").arg(i)];
        run.allDoneMs = std::max(run.allDoneMs, done);
        // Measured from the reader's own plugging: one plugged at 1000 ms and done at 5000 counts
        // 4000 here but 5000 in `allDoneMs`.
        run.longestReaderMs = std::max(run.longestReaderMs, done - pluggedAt[std::size_t(i)]);
        run.latestStartMs =
            std::max(run.latestStartMs, firstByteAt[std::size_t(i)] - pluggedAt[std::size_t(i)]);
    }
    return run;
}

// Returns milliseconds from launch to exit, process start included, or -1 on failure.
double audit(int n, const QString& settingsFile)
{
    Sims sims;
    if (!makeSims(sims, n))
        return -1;
    QStringList args{"audit"};
    for (const auto& sim : sims)
        args << QString::fromStdString(sim->portPath());
    args << "--settings" << settingsFile;
    QProcess process;
    QElapsedTimer clock;
    clock.start();
    process.start(QStringLiteral(VANTREL_CLI_PATH), args);
    process.waitForFinished(600000);
    // Exit 1: fresh readers differ from the file, as they should.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 1) {
        std::fprintf(stderr, "%s", process.readAllStandardError().constData());
        return -1;
    }
    return double(clock.nsecsElapsed()) / 1e6;
}

// Returns the whole middle element, so a run's other fields come from that same run and are not
// medians themselves. Keys 9, 5, 7 sort to 5, 7, 9 and index 1 gives 7. `runs` must not be empty.
template <typename T, typename Key> T median(std::vector<T> runs, Key key)
{
    std::sort(runs.begin(), runs.end(), [&](const T& a, const T& b) { return key(a) < key(b); });
    return runs[runs.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString settingsFile = dir.filePath("settings.json");
    QFile file(settingsFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(kSettings) < 0)
        return 1;
    // Closing flushes the text to disk before another process reads it.
    file.close();

    std::printf("vantrel-cli station, readers paced at 9600 baud, written, stored and verified; "
                "median of %d runs\n",
                kRuns);
    const auto stationMedian = [&](int n, int spread, auto key) {
        std::vector<StationRun> runs;
        for (int r = 0; r < kRuns; ++r) {
            runs.push_back(station(n, spread, settingsFile));
            // One failed run gives up the whole series; the default result carries `ok` false.
            if (!runs.back().ok)
                return StationRun{};
        }
        return median(runs, key);
    };
    const StationRun one = stationMedian(1, 0, [](const StationRun& r) { return r.allDoneMs; });
    const StationRun together =
        stationMedian(16, 0, [](const StationRun& r) { return r.allDoneMs; });
    // Sorted by the slowest single reader, as the total would include the second spent plugging.
    const StationRun spread =
        stationMedian(16, 1000, [](const StationRun& r) { return r.longestReaderMs; });
    if (!one.ok || !together.ok || !spread.ok) {
        std::fprintf(stderr, "a station run failed\n");
        return 1;
    }
    std::printf("%-44s %10s %8s\n", "", "time ms", "ratio");
    std::printf("%-44s %10.0f %8.3f\n", "1 reader", one.allDoneMs, 1.0);
    std::printf("%-44s %10.0f %8.3f\n", "16 plugged at once: all done", together.allDoneMs,
                together.allDoneMs / one.allDoneMs);
    std::printf("%-44s %10.0f %8.3f\n", "16 plugged within 1 s: longest reader",
                spread.longestReaderMs, spread.longestReaderMs / one.allDoneMs);
    std::printf("%-44s %10.0f\n", "16 plugged within 1 s: all done from 1st plug",
                spread.allDoneMs);
    std::printf("%-44s %10.0f   (of which 200 ms are the port's opening pauses)\n",
                "latest plug-to-first-byte, of 16",
                std::max(together.latestStartMs, spread.latestStartMs));

    std::printf("\nvantrel-cli audit, readers paced at 9600 baud; median of %d runs\n", kRuns);
    std::vector<double> a1, a32;
    // Small and large audits alternate, so a slow drift of the machine touches both series.
    for (int r = 0; r < kRuns; ++r) {
        a1.push_back(audit(1, settingsFile));
        a32.push_back(audit(32, settingsFile));
        // Checked before the medians, where -1 would sort as the fastest run.
        if (a1.back() < 0 || a32.back() < 0) {
            std::fprintf(stderr, "an audit run failed\n");
            return 1;
        }
    }
    const double m1 = median(a1, [](double v) { return v; });
    const double m32 = median(a32, [](double v) { return v; });
    std::printf("%-44s %10.0f %8.3f\n", "1 reader", m1, 1.0);
    std::printf("%-44s %10.0f %8.3f\n", "32 readers", m32, m32 / m1);
    return 0;
}
