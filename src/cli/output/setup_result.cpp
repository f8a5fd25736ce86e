#include "cli/output/setup_result.h"

#include "cli/output/firmware_result.h"
#include "cli/output/job_result.h"
#include "cli/output/machine_output.h"
#include "core/format_table.h"
#include "core/settings_differences.h"
#include "texts/firmware_texts.h"
#include "texts/port_texts.h"
#include "texts/settings_texts.h"
#include "texts/terminal_escaping.h"

namespace vantrel::cli {

namespace {

using Kind = jobs::JobFailure::Kind;
using Step = jobs::JobStep;

class SetupWords
{
public:
    SetupWords(const jobs::ReaderJobOutcome& outcome, const SetupEnd& end)
        : outcome_(outcome), failure_(outcome.failure), end_(end)
    {
    }

    SetupResult result()
    {
        if (outcome_.read)
            facts_.versionBefore = versionText(*outcome_.read);
        if (outcome_.firmware.begun)
            addFirmwareFacts(facts_, outcome_.firmware);
        if (outcome_.ok())
            return readBack();
        switch (failure_.step) {
        case Step::Open:
            return end_.gone ? unpluggedDuring(QStringLiteral("the opening of its port"))
                             : failed(texts::openFailure(failure_.openFailure));
        case Step::Read:
            return readFailed();
        case Step::Firmware:
            return failure_.kind == Kind::NotBegun ? readEnded() : firmwareFailed();
        case Step::ReadAfterFirmware:
            // A failure that names no command is the port's: it did not open again.
            if (failure_.key.empty())
                return end_.gone ? unpluggedDuring(QStringLiteral("the restart after the firmware"))
                                 : failed(QStringLiteral("firmware loaded; then ") +
                                          texts::openFailure(failure_.openFailure));
            return readFailed();
        case Step::Write:
        case Step::Store:
            return failure_.kind == Kind::NotBegun ? readEnded() : writeFailed();
        case Step::ReadBack:
            break;
        }
        return readBack();
    }

private:
    SetupResult failed(const QString& text) { return {{false, text, facts_}, unplugged_}; }

    SetupResult unpluggedDuring(const QString& where)
    {
        unplugged_ = true;
        return failed(QStringLiteral("unplugged during ") + where +
                      QStringLiteral(": plug it in again to start over"));
    }

    SetupResult stoppedDuring(const QString& where, bool halfDone)
    {
        return failed(QStringLiteral("stopped by a second Ctrl-C ") + where +
                      (halfDone ? QStringLiteral("; left half done")
                                : QStringLiteral("; nothing was changed")));
    }

    // A stop or an unplugging while the settings were being read.
    SetupResult endedWhile(const QString& what, bool halfDone)
    {
        if (end_.stopped)
            return stoppedDuring(QStringLiteral("while ") + what, halfDone);
        unplugged_ = true;
        return failed(QStringLiteral("unplugged while ") + what +
                      QStringLiteral(": plug it in again to start over"));
    }

    // A stop or an unplugging ended the work while (or right after) its settings were read.
    SetupResult readEnded() { return endedWhile(QStringLiteral("its settings were read"), false); }

    // Whether the job ended because the line went, was stopped or was unplugged, rather
    // than because the reader did not answer on a line still there.
    bool cutOff() const { return failure_.kind != Kind::NotAnswered || end_.stopped || end_.gone; }

    // A read unanswered on a line still there fails in its own words.
    SetupResult readFailed() { return cutOff() ? readEnded() : failed(jobFailureText(failure_)); }

    SetupResult firmwareFailed()
    {
        const int failedBlock = outcome_.firmware.failedBlock;
        return cutMidway(failedBlock >= 0 ? texts::blockOf(failedBlock, outcome_.firmware.blocks)
                                          : QStringLiteral("the greeting of the boot-loader"),
                         QStringLiteral(" of the firmware (the reader waits in its boot-loader)"),
                         firmwareFailureText(outcome_));
    }

    SetupResult writeFailed()
    {
        // Refused before anything was sent: no command is at stake.
        if (failure_.kind == Kind::SettingsRefused)
            return failed(jobFailureText(failure_));
        return cutMidway(texts::keyAndName(failure_.key),
                         QStringLiteral(": settings partly written and not stored"),
                         jobFailureText(failure_));
    }

    // Work that changes the reader ended at `where`: stopped by a second Ctrl-C (`leftAs`
    // says how it left the reader), unplugged, or failed as `otherwise` says.
    SetupResult cutMidway(const QString& where, const QString& leftAs, const QString& otherwise)
    {
        if (end_.stopped)
            return stoppedDuring(QStringLiteral("during ") + where + leftAs, true);
        if (failure_.kind == Kind::PortLost || end_.gone)
            return unpluggedDuring(where);
        return failed(otherwise);
    }

    SetupResult readBack()
    {
        if (!outcome_.readBack) {
            if (cutOff())
                return endedWhile(
                    QStringLiteral("the settings were read back (they are written and stored)"),
                    false);
            return failed(QStringLiteral("written and stored; verify: ") +
                          jobFailureText(failure_));
        }
        facts_.versionAfter = versionText(*outcome_.readBack);
        facts_.settingsSha256 = settingsDigest(*outcome_.readBack);
        if (failure_.kind == Kind::ReadBackDiffers) {
            facts_.differences = differencesJson(settingDifferences(
                *outcome_.readBack, *outcome_.wanted, std::string(kDefaultTestData)));
            return failed(texts::heldOtherValues(failure_.differingKeys));
        }
        const QString firmware =
            outcome_.firmware.loaded
                ? texts::firmwareLoaded(outcome_.firmware.blocks) + QStringLiteral("; ")
                : QString();
        // The version is the reader's own text: shown, never obeyed by the terminal.
        return {{true,
                 firmware + QStringLiteral("written, stored and verified (version %1)")
                                .arg(texts::escapedForTerminal(
                                    QString::fromStdString(*facts_.versionAfter))),
                 facts_},
                false};
    }

    const jobs::ReaderJobOutcome& outcome_;
    const jobs::JobFailure& failure_;
    SetupEnd end_;
    PortFacts facts_;
    bool unplugged_ = false;
};

} // namespace

SetupResult setupResult(const jobs::ReaderJobOutcome& outcome, const SetupEnd& end)
{
    return SetupWords(outcome, end).result();
}

PortResult setupStoppedBeforeItBegan()
{
    return {false,
            QStringLiteral("stopped by a second Ctrl-C before it began; nothing was changed")};
}

} // namespace vantrel::cli
