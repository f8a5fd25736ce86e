/*
 * Stands in for the user in tests: prompts are logged and answered from preset fields, and the
 * simulated reader starts before the window is built.
 */
#include "support/reader_bench.h"

#include "common/job_waiting.h"

namespace vantrel::testing {

void RecordedPrompts::showMessage(const QString& text)
{
    // Logged before the hook runs, so atMessage already finds this text last in the list.
    messages << text;
    if (atMessage)
        atMessage();
}

void RecordedPrompts::showError(const QString& text)
{
    messages << QStringLiteral("error: ") + text;
}

QString RecordedPrompts::openFileName(const QString& filter)
{
    filters << filter;
    return fileToOpen;
}

void RecordedPrompts::askToStop(const QString& text, std::function<void(bool)> answer)
{
    questions << text;
    pendingAnswer = std::move(answer);
}

void RecordedPrompts::withdrawStopQuestion()
{
    // Dropped without being called: a withdrawn question gets neither yes nor no.
    pendingAnswer = nullptr;
    ++withdrawnQuestions;
}

ReaderBench::ReaderBench(readersim::Faults faults)
    : sim(std::move(faults)), unclaimedPrompts_(std::make_unique<RecordedPrompts>())
{
    prompts = unclaimedPrompts_.get();
}

bool ReaderBench::start(QString* why)
{
    std::string error;
    if (!sim.start(&error)) {
        *why = QString::fromStdString(error);
        return false;
    }
    // Ownership of the prompts passes to the window; `prompts` still points at them, but only
    // while the window lives.
    window =
        std::make_unique<MainWindow>(std::move(unclaimedPrompts_), [] { return QStringList{}; });
    if (finishJobsBeforeReturning)
        waitForEachJobAsItStarts(*window);
    return true;
}

} // namespace vantrel::testing
