// Time of a full writing of the configuration ("Записать") against the simulated reader
// pacing its answers at the wire time of 9600 baud, beside the floor that the line and the
// fixed pauses allow: 200 ms of opening, 100 ms before "ZSAV", and every byte both ways
// at 960 bytes a second.
#include "app/main_window.h"
#include "app/user_prompts.h"
#include "reader_sim.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

class Silent : public vantrel::UserPrompts
{
public:
    void showMessage(const QString& text) override { last = text; }
    void showError(const QString& text) override { last = text; }
    QString openFileName(const QString&) override { return {}; }
    QString saveFileName(const QString&) override { return {}; }
    QString last;
};

// The acknowledgements of a fresh window's writing, restated: 14 settings and the store.
constexpr std::size_t kAckBytes = 10 * 6 /* ZFMT0\r .. ZARI0\r */ + 7 /* ZNOC0\r\n */ +
                                  7 /* ZWGD26\r */ + 6 /* ZDIR0\r */ + 6 /* ZBOR0\r */ +
                                  6 /* ZSAV0\r */;
constexpr double kWireBytesPerSecond = 960.0;
constexpr double kPausesMs = 200.0 + 100.0;

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;

    readersim::Faults faults;
    faults.paceAtWireTime = true;
    readersim::ReaderSim sim(faults);
    std::string error;
    if (!sim.start(&error)) {
        std::printf("no pseudo-terminal: %s\n", error.c_str());
        return 0;
    }
    auto* prompts = new Silent;
    vantrel::MainWindow window(std::unique_ptr<vantrel::UserPrompts>(prompts),
                               [] { return QStringList{}; });
    window.findChild<QComboBox*>(QStringLiteral("portField"))
        ->setEditText(QString::fromStdString(sim.portPath()));
    auto* button = window.findChild<QPushButton*>(QStringLiteral("writeButton"));

    std::vector<double> times;
    std::size_t sentBytes = 0;
    for (int i = 0; i < runs; ++i) {
        sim.clearRecord();
        QElapsedTimer clock;
        clock.start();
        button->click();
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
        sentBytes = sim.receivedBytes().size();
        if (prompts->last != QString::fromUtf8("Успешно записано.")) {
            std::printf("writing failed: %s\n", prompts->last.toUtf8().constData());
            return 1;
        }
    }
    std::sort(times.begin(), times.end());
    const double floorMs = kPausesMs + double(sentBytes + kAckBytes) * 1000.0 / kWireBytesPerSecond;
    const double median = times[times.size() / 2];
    std::printf("full writing: %zu bytes sent, %zu received, %d runs\n", sentBytes, kAckBytes,
                runs);
    std::printf("floor %.1f ms (pauses %.0f ms + wire %.1f ms)\n", floorMs, kPausesMs,
                floorMs - kPausesMs);
    std::printf("measured min %.1f ms, median %.1f ms, max %.1f ms\n", times.front(), median,
                times.back());
    std::printf("ratio median/floor %.3f, min/floor %.3f\n", median / floorMs,
                times.front() / floorMs);
    return 0;
}
