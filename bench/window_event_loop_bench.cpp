// How live the window stays while it talks to a reader: the longest pause of the GUI
// thread's event loop during a read ("Прочитать") and during a firmware upload
// ("Прошивка"), against the simulated reader on a pseudo-terminal paced at 9600 baud, and
// the read's total time from the click to its message.
//
// A 2 ms precise timer runs on the GUI thread throughout; the longest gap between two of
// its ticks is the longest time the thread did not return to an event loop (a nested loop
// counts as live, since it too runs the timer). Each command is clicked from the event
// loop and the figure ends at the command's message, whatever way the window waits.
//
// The window left idle as long as a read takes gives the floor of these figures on the
// machine at hand.
//
//   window_event_loop_bench [ROUNDS]
//
// With VANTREL_SCREENSHOT=FILE.png it only shoots the window half a second into a read of
// a reader that takes two seconds to answer: under X (xvfb-run with QT_QPA_PLATFORM=xcb)
// the screen as `import` sees it, otherwise the window's own drawing.
#include "app/main_window.h"
#include "app/user_prompts.h"
#include "reader_sim.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Message boxes recorded instead of shown; the command's end is its message.
class BenchPrompts : public vantrel::UserPrompts
{
public:
    void showMessage(const QString& text) override
    {
        messages << text;
        if (done)
            done();
    }
    void showError(const QString& text) override { showMessage(QStringLiteral("error: ") + text); }
    QString openFileName(const QString&) override { return romPath; }
    QString saveFileName(const QString&) override { return {}; }

    QStringList messages;
    QString romPath;
    std::function<void()> done;
};

struct Figure
{
    double totalMs = 0;
    double longestPauseMs = 0;
    double longestPauseEndedMs = 0; // after the click
    QString message;
};

// `button` clicked (none: the window left idle for `idleMs`, the floor of the figures).
Figure clickAndWatch(const char* button, const QString& romPath, int idleMs = 0,
                     const QString& shootTo = {})
{
    readersim::Faults faults;
    faults.paceAtWireTime = true;
    if (!shootTo.isEmpty())
        faults.replyDelay = std::chrono::milliseconds{2000};
    readersim::ReaderSim sim(faults);
    std::string error;
    if (!sim.start(&error)) {
        std::fprintf(stderr, "no pseudo-terminal: %s\n", error.c_str());
        return {};
    }
    auto prompts = std::make_unique<BenchPrompts>();
    BenchPrompts* said = prompts.get();
    said->romPath = romPath;
    vantrel::MainWindow window(std::move(prompts), [] { return QStringList{}; });
    window.show();
    window.findChild<QComboBox*>(QStringLiteral("portField"))
        ->setEditText(QString::fromStdString(sim.portPath()));

    QEventLoop untilMessage;
    said->done = [&untilMessage] { untilMessage.quit(); };
    QElapsedTimer clock;
    QElapsedTimer sinceTick;
    qint64 longestGapNs = 0;
    qint64 longestGapEndNs = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(2);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (sinceTick.nsecsElapsed() > longestGapNs) {
            longestGapNs = sinceTick.nsecsElapsed();
            longestGapEndNs = clock.nsecsElapsed();
        }
        sinceTick.restart();
    });
    QTimer::singleShot(0, &window, [&] {
        clock.start();
        sinceTick.start();
        ticker.start();
        if (!shootTo.isEmpty())
            QTimer::singleShot(500, &window, [&window, shootTo] {
                if (QGuiApplication::platformName() != QLatin1String("xcb") ||
                    QProcess::execute(
                        QStringLiteral("import"),
                        {QStringLiteral("-window"), QStringLiteral("root"), shootTo}) != 0)
                    window.grab().save(shootTo);
            });
        if (button)
            window.findChild<QPushButton*>(QLatin1String(button))->click();
        else
            QTimer::singleShot(idleMs, &untilMessage, &QEventLoop::quit);
    });
    untilMessage.exec();
    Figure figure;
    figure.totalMs = double(clock.nsecsElapsed()) / 1e6;
    ticker.stop();
    figure.longestPauseMs = double(longestGapNs) / 1e6;
    figure.longestPauseEndedMs = double(longestGapEndNs) / 1e6;
    figure.message = said->messages.value(0);
    return figure;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void report(const char* what, const std::vector<Figure>& figures)
{
    std::vector<double> totals;
    std::vector<double> pauses;
    const Figure* worst = &figures.front();
    for (const Figure& f : figures) {
        if (f.longestPauseMs > worst->longestPauseMs)
            worst = &f;
        totals.push_back(f.totalMs);
        pauses.push_back(f.longestPauseMs);
    }
    std::printf("%-16s total median %8.1f ms | longest event-loop pause median %6.2f ms, "
                "worst %6.2f ms (ended %.0f ms after the click) | said: %s\n",
                what, median(totals), median(pauses), worst->longestPauseMs,
                worst->longestPauseEndedMs, figures.front().message.toUtf8().constData());
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("VANTREL_SCREENSHOT")) {
        clickAndWatch("readButton", QString(), 0, qEnvironmentVariable("VANTREL_SCREENSHOT"));
        return 0;
    }
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    // An image of 40 whole blocks and a closing short one.
    QTemporaryDir dir;
    const QString romPath = dir.filePath(QStringLiteral("bench.ROM"));
    {
        QByteArray payload;
        for (int i = 0; i < 40 * 262 + 100; ++i)
            payload.append(char((i * 7) & 0xFF));
        const quint32 count = quint32(payload.size() + 4);
        QByteArray file = payload;
        for (int shift = 0; shift < 32; shift += 8)
            file.append(char((count >> shift) & 0xFF));
        QFile rom(romPath);
        if (!rom.open(QIODevice::WriteOnly) || rom.write(file) != file.size())
            return 1;
    }

    std::vector<Figure> idle;
    std::vector<Figure> reads;
    std::vector<Figure> uploads;
    for (int i = 0; i < rounds; ++i)
        idle.push_back(clickAndWatch(nullptr, QString(), 400));
    for (int i = 0; i < rounds; ++i)
        reads.push_back(clickAndWatch("readButton", QString()));
    for (int i = 0; i < std::max(1, rounds / 2); ++i)
        uploads.push_back(clickAndWatch("firmwareButton", romPath));
    report("idle, 400 ms", idle);
    report("read", reads);
    report("firmware upload", uploads);
    return 0;
}
