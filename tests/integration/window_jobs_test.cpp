// The window awaits its reader jobs from its own event loop: a command's handler returns
// while the reader is still awaited, the window goes on repainting and running what is
// queued, and a close stops the job at its next await, with nothing sent after it.
#include "common/rom_builder.h"
#include "support/reader_bench.h"

#include <QEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <string>
#include <vector>

namespace {

// The window started with the jobs left to run on their own, as in the program.
struct LiveBench : vantrel::testing::ReaderBench
{
    using ReaderBench::ReaderBench;

    bool start(QString* why)
    {
        finishJobsBeforeReturning = false;
        if (!ReaderBench::start(why))
            return false;
        choosePort();
        window->show();
        return QTest::qWaitForWindowExposed(window.get());
    }
    void click(const char* button) { get<QPushButton>(button)->click(); }
};

// Counts the paint events a widget gets.
class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

// The set commands of a fresh window's write, in their order.
const std::vector<std::string> kFreshSetCommands = {
    "ZFMT%02X %02X %02X %02X %02X %02X %02X %02X\\r\\n\r",
    "ZARGb0 b1 b2 b3 b4 b5 b6 b7\r",
    "ZFME\r",
    "ZARE\r",
};

} // namespace

class WindowJobsTest : public QObject
{
    Q_OBJECT
    vantrel::testing::RomFolder roms_;

private slots:
    // A reader that takes a second to answer: the click returns at once, and while the
    // read is awaited a 0 ms timer fires and the window repaints.
    void windowRunsItsEventsWhileAReadIsAwaited()
    {
        readersim::Faults faults;
        faults.replyDelay = std::chrono::milliseconds{1000};
        LiveBench b(faults);
        START_READER_BENCH(b);
        PaintCounter painted;
        b.window->installEventFilter(&painted);

        b.click("readButton");
        QVERIFY2(b.window->portBusy(), "the click returned only after the read had ended");

        bool firedDuringTheRead = false;
        QTimer::singleShot(0, b.window.get(), [&] { firedDuringTheRead = b.window->portBusy(); });
        const int paintsBefore = painted.paints;
        b.window->update();
        QTRY_VERIFY(firedDuringTheRead);
        QTRY_VERIFY(painted.paints > paintsBefore);
        QVERIFY(b.window->portBusy());
        QVERIFY(b.prompts->messages.isEmpty());

        QTRY_COMPARE_WITH_TIMEOUT(b.prompts->messages,
                                  QStringList{QString::fromUtf8("Настройки прочитаны.")}, 10000);
        QTRY_VERIFY(!b.window->portBusy());
        QVERIFY(!b.window->line().isOpen());
        QCOMPARE(b.sim.commands(), std::vector<std::string>{"ZGET\r"});
    }

    // Closed while an acknowledgement is awaited and the stop confirmed: the wait ends at
    // once, no further setting and no "ZSAV\r" is sent, nothing is said, and the window
    // closes once the job has ended.
    void closeDuringAWriteSendsNothingAfterIt()
    {
        // Each acknowledgement comes 800 ms late, within the write's 1000 ms.
        readersim::Faults faults;
        faults.replyDelay = std::chrono::milliseconds{800};
        LiveBench b(faults);
        START_READER_BENCH(b);

        b.click("writeButton");
        QTRY_VERIFY2_WITH_TIMEOUT(
            b.sim.commands().size() >= 2,
            qPrintable(QStringLiteral("%1 commands; said: %2")
                           .arg(b.sim.commands().size())
                           .arg(b.prompts->messages.join(QStringLiteral(" | ")))),
            10000);
        // The second acknowledgement is most of a second away: the window awaits it now.
        const std::size_t sentAtTheClose = b.sim.commands().size();
        QVERIFY(!b.window->close());
        QCOMPARE(b.prompts->questions.size(), 1);
        QElapsedTimer sinceStop;
        sinceStop.start();
        b.prompts->pendingAnswer(true);

        QTRY_VERIFY_WITH_TIMEOUT(!b.window->isVisible(), 5000);
        QVERIFY2(sinceStop.elapsed() < 600, "the job waited on for its acknowledgement");
        QVERIFY(!b.window->portBusy());
        QVERIFY(!b.window->line().isOpen());
        QCOMPARE(b.prompts->messages, QStringList{});
        QCOMPARE(b.sim.commands(),
                 std::vector<std::string>(kFreshSetCommands.begin(),
                                          kFreshSetCommands.begin() + qsizetype(sentAtTheClose)));
    }

    // A window destroyed while a read is awaited (the program ended some other way than by
    // a close) stops the job and lets it unwind first: nothing of it runs on afterwards,
    // and the reader got the read alone.
    void windowGoneMidReadStopsTheJob()
    {
        readersim::Faults faults;
        faults.replyDelay = std::chrono::milliseconds{1000};
        LiveBench b(faults);
        START_READER_BENCH(b);
        bool said = false;
        b.prompts->atMessage = [&said] { said = true; };
        b.click("readButton");
        QTRY_COMPARE_WITH_TIMEOUT(b.sim.commands(), std::vector<std::string>{"ZGET\r"}, 5000);
        QElapsedTimer clock;
        clock.start();
        b.window.reset();
        b.prompts = nullptr; // it went with the window
        QVERIFY2(clock.elapsed() < 900, "the window waited for the reply before it went");
        QVERIFY(!said);
        QCOMPARE(b.sim.commands(), std::vector<std::string>{"ZGET\r"});
    }

    // The bar counts the blocks as the layout does: two acknowledged and the closing short
    // one, which leaves the bar where its last acknowledged block put it.
    void firmwareBarCountsTheClosingBlock()
    {
        LiveBench b;
        START_READER_BENCH(b);
        const int payload = 2 * 262 + 10;
        b.prompts->fileToOpen =
            roms_.write(vantrel::testing::patternedPayload(payload, 13, 1, 241) +
                        vantrel::testing::countField(quint32(payload + 4)));
        auto* bar = b.get<QProgressBar>("firmwareProgressBar");
        b.click("firmwareButton");
        QTRY_COMPARE_WITH_TIMEOUT(b.prompts->messages,
                                  QStringList{QString::fromUtf8("Прошивка загружена.")}, 20000);
        QCOMPARE(bar->maximum(), 1);
        QCOMPARE(bar->value(), 1);
        QCOMPARE(bar->format(), QString::fromUtf8("блок 3 из 3"));
        QTRY_VERIFY(!b.window->portBusy());
    }
};

QTEST_MAIN(WindowJobsTest)
#include "window_jobs_test.moc"
