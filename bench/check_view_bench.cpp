// The cost of one arrival appended to the check view, after 10 KiB and after 1 MiB of
// received text. Appending at the end should cost the same however long the text is;
// rewriting the whole text per arrival (shown beside it) does not.
#include "app/main_window.h"
#include "link/listening_line.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>

#include <cstdio>

namespace {

const QByteArray kCardLine = "04 A1 B2 C3 D4 E5 F6 07\r\n";

// Arrivals until the view holds `bytes` of received text.
void fillTo(vantrel::MainWindow& window, qsizetype bytes, qsizetype& held)
{
    QByteArray chunk;
    while (chunk.size() < 4096)
        chunk += kCardLine;
    while (held < bytes) {
        emit window.line().idleBytesArrived(chunk);
        held += chunk.size();
    }
    QCoreApplication::processEvents();
}

// Mean time of one card-line arrival, painting included.
double microsecondsPerArrival(vantrel::MainWindow& window, int arrivals, qsizetype& held)
{
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < arrivals; ++i) {
        emit window.line().idleBytesArrived(kCardLine);
        QCoreApplication::processEvents();
    }
    held += kCardLine.size() * arrivals;
    return double(clock.nsecsElapsed()) / 1000.0 / arrivals;
}

double microsecondsPerRewrite(QPlainTextEdit& memo, int arrivals)
{
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < arrivals; ++i) {
        memo.setPlainText(memo.toPlainText() + QString::fromLatin1(kCardLine));
        QCoreApplication::processEvents();
    }
    return double(clock.nsecsElapsed()) / 1000.0 / arrivals;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    vantrel::MainWindow window(nullptr, [] { return QStringList{}; });
    window.show();
    window.toggleCheckView(); // the check view, no port selected: it only switches
    auto* memo = window.findChild<QPlainTextEdit*>(QStringLiteral("checkOutput"));

    constexpr int kArrivals = 500;
    qsizetype held = 0;
    fillTo(window, 10 * 1024, held);
    const double small = microsecondsPerArrival(window, kArrivals, held);
    fillTo(window, 1024 * 1024, held);
    const double large = microsecondsPerArrival(window, kArrivals, held);
    std::printf("append after 10 KiB: %.1f us per arrival\n", small);
    std::printf("append after 1 MiB:  %.1f us per arrival\n", large);
    std::printf("ratio 1 MiB / 10 KiB: %.2f\n", large / small);

    // The whole-text rewrite, for scale.
    memo->setPlainText(QString(10 * 1024, QLatin1Char('x')));
    const double rewriteSmall = microsecondsPerRewrite(*memo, 50);
    memo->setPlainText(QString::fromLatin1(kCardLine.repeated(1024 * 1024 / kCardLine.size())));
    const double rewriteLarge = microsecondsPerRewrite(*memo, 10);
    std::printf("whole-text rewrite after 10 KiB: %.1f us, after 1 MiB: %.1f us (ratio %.1f)\n",
                rewriteSmall, rewriteLarge, rewriteLarge / rewriteSmall);
    return 0;
}
