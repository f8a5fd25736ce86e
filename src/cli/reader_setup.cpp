/*
 * Sets up one reader from start to end: reads its settings, loads firmware if the plan has a ROM,
 * writes the patched settings and checks them by reading them back. The steps run in order, and a
 * step that ends the run leaves its text in result_ beside the facts gathered so far. A stop or an
 * unplugging comes in through the control, which sets a flag and aborts the link; the step that
 * was waiting then fails, and its failure is worded from the flags.
 */
#include "cli/reader_setup.h"

#include "cli/reader_session.h"
#include "cli/settings_differences.h"
#include "cli/texts.h"
#include "core/config_commands.h"
#include "core/format_table.h"
#include "link/config_sequences.h"
#include "link/firmware_upload.h"
#include "link/serial_link.h"

#include <QMetaObject>

namespace vantrel::cli {

namespace {

// A reader that has just started its new firmware may miss the first question.
constexpr int kReadAttemptsAfterUpload = 2;

// Serves one run: the helpers write to the one result_ that run returns. The other members are
// references, so the arguments must live until run is done.
class Setup
{
public:
    Setup(SerialLink& link, const QString& port, const SetupPlan& plan, SetupControl& control,
          const SetupProgress& progress)
        : link_(link), port_(port), plan_(plan), control_(control), progress_(progress)
    {
    }

    PortResult run()
    {
        if (control_.stopped())
            return stoppedDuring(QStringLiteral("before it began"), false);
        if (!link_.openNamedPort(port_))
            return control_.gone() ? unpluggedDuring(QStringLiteral("the opening of its port"))
                                   : failed(texts::openFailure(link_.openFailure()));
        control_.markOpened();

        enter(SetupStage::Reading);
        // With a ROM in the plan a silent reader does not end the run here. Without one it does,
        // as there are then no settings to patch.
        std::optional<ReaderSettings> held = readSettings(plan_.rom ? Tolerant : Strict);
        if (!held && !plan_.rom)
            return result_;
        if (held)
            result_.facts.versionBefore = versionText(*held);
        if (interrupted())
            return endedWhile(QStringLiteral("its settings were read"), false);

        QString firmwareText;
        if (plan_.rom) {
            enter(SetupStage::Firmware);
            if (!flash())
                return result_;
            firmwareText = texts::firmwareLoaded(plan_.romBlocks) + QStringLiteral("; ");
            // The new firmware answers on the same port once it has started.
            if (!link_.openNamedPort(port_))
                return control_.gone() ? unpluggedDuring(QStringLiteral("the restart after the firmware"))
                                       : failed(QStringLiteral("firmware loaded; then ") + texts::openFailure(link_.openFailure()));
            // What was read before the update no longer counts: the patch must go onto the
            // settings the new firmware reports.
            held.reset();
            enter(SetupStage::ReadingAfterFlash);
            // A failed attempt already puts its text in result_; if the next one succeeds, that
            // text is replaced when the run ends.
            for (int attempt = 0; attempt < kReadAttemptsAfterUpload && !held && !interrupted();
                 ++attempt)
                held = readSettings(Strict);
            if (!held)
                return result_;
        }

        const ReaderSettings wanted = plan_.patch.appliedTo(*held);
        // Checked before the first write, so that a value that cannot be sent does not leave the
        // reader with only part of its settings.
        if (const auto problem = FindWriteProblem(wanted))
            return failed(texts::writeProblem(*problem));
        enter(SetupStage::Writing);
        const WriteOutcome written = WriteConfiguration(link_, wanted);
        if (written.result != WriteOutcome::Result::Written) {
            const QString where = texts::keyAndName(written.failedKey);
            // A stop is asked about first, so that a failure it caused is not reported as a
            // missing acknowledgement.
            if (control_.stopped())
                return stoppedDuring(QStringLiteral("during ") + where +
                                         QStringLiteral(": settings partly written and not stored"),
                                     true);
            if (written.portLost || control_.gone())
                return unpluggedDuring(where);
            return failed(texts::notAcknowledged(written.failedKey, written.failedTimeout));
        }

        enter(SetupStage::Verifying);
        // Acknowledged writes are not taken as proof: the settings are read back, and a difference
        // from those wanted fails the run and names the keys.
        const ReadOutcome verify = ReadConfiguration(link_);
        if (!verify.ok) {
            if (interrupted())
                return endedWhile(QStringLiteral("the settings were read back (they are written and stored)"),
                                  false);
            return failed(QStringLiteral("written and stored; verify: ") + texts::readNotAnswered());
        }
        const ReaderSettings stored = SettingsFromReply(verify.reply);
        result_.facts.versionAfter = versionText(stored);
        result_.facts.settingsSha256 = settingsDigest(stored);
        const auto differences = settingDifferences(stored, wanted, std::string(kDefaultTestData));
        if (!differences.empty()) {
            result_.facts.differences = differencesJson(differences);
            std::vector<std::string> keys;
            for (const SettingDifference& d : differences)
                keys.push_back(d.key);
            return failed(texts::heldOtherValues(keys));
        }
        result_.ok = true;
        result_.text = firmwareText + QStringLiteral("written, stored and verified (version %1)")
                                          .arg(QString::fromStdString(*result_.facts.versionAfter));
        return result_;
    }

private:
    enum ReadMode { Strict, Tolerant };

    void enter(SetupStage stage) const
    {
        if (progress_.stage)
            progress_.stage(stage);
    }

    bool interrupted() const { return control_.stopped() || control_.gone() || !link_.isOpen(); }

    PortResult failed(const QString& text)
    {
        // The result is stored as well as returned: run can return it directly, while readSettings
        // and flash leave it in result_ for run.
        result_.ok = false;
        result_.text = text;
        return result_;
    }

    PortResult unpluggedDuring(const QString& where)
    {
        return failed(QStringLiteral("unplugged during ") + where +
                      QStringLiteral(": plug it in again to start over"));
    }

    PortResult stoppedDuring(const QString& where, bool halfDone)
    {
        // With "before it began" and false this gives "stopped by a second Ctrl-C before it began;
        // nothing was changed".
        return failed(QStringLiteral("stopped by a second Ctrl-C ") + where +
                      (halfDone ? QStringLiteral("; left half done")
                                : QStringLiteral("; nothing was changed")));
    }

    // A stop or an unplugging while the settings were being read.
    PortResult endedWhile(const QString& what, bool halfDone)
    {
        if (control_.stopped())
            return stoppedDuring(QStringLiteral("while ") + what, halfDone);
        return failed(QStringLiteral("unplugged while ") + what +
                      QStringLiteral(": plug it in again to start over"));
    }

    // Strict: a reader that does not answer fails. Tolerant (before a firmware update): a
    // reader that waits in its boot-loader after an earlier failed update answers nothing,
    // and is updated all the same.
    std::optional<ReaderSettings> readSettings(ReadMode mode)
    {
        const ReadOutcome outcome = ReadConfiguration(link_);
        if (outcome.ok)
            return SettingsFromReply(outcome.reply);
        // An interruption is recorded in both modes. Only plain silence depends on the mode, and
        // Tolerant then leaves result_ untouched.
        if (outcome.portLost || interrupted()) {
            endedWhile(QStringLiteral("its settings were read"), false);
            return std::nullopt;
        }
        if (mode == Strict)
            failed(texts::readNotAnswered());
        return std::nullopt;
    }

    bool flash()
    {
        startBootLoader(link_);
        UploadProgress progress;
        if (progress_.blocks) {
            const int blocks = plan_.romBlocks;
            // The number the upload passes is ignored in favour of the plan's count, so that
            // progress and messages use the same total.
            progress.setMaximum = [this, blocks](int) { progress_.blocks(0, blocks); };
            progress.setPosition = [this, blocks](int block) {
                progress_.blocks(block + 1, blocks);
            };
        }
        const UploadOutcome outcome = uploadFirmware(link_, *plan_.rom, progress);
        result_.facts.blocks = plan_.romBlocks;
        // The outcome counts blocks from 0 and the facts from 1: a failed block 2 is stored as 3.
        // With no block failed or acknowledged the fact stays unset.
        if (outcome.failedBlock >= 0)
            result_.facts.block = outcome.failedBlock + 1;
        else if (outcome.lastAcknowledgedBlock >= 0)
            result_.facts.block = outcome.lastAcknowledgedBlock + 1;
        if (outcome.result == kUploadDone)
            return true;
        // A negative failedBlock means that no block was at fault, and the failure is put down to
        // the greeting.
        const QString where = outcome.failedBlock >= 0 ? texts::blockOf(outcome.failedBlock, plan_.romBlocks)
                                                       : QStringLiteral("the greeting of the boot-loader");
        if (control_.stopped())
            stoppedDuring(
                QStringLiteral("during ") + where +
                    QStringLiteral(" of the firmware (the reader waits in its boot-loader)"),
                true);
        else if (outcome.portLost || control_.gone())
            unpluggedDuring(where);
        else
            failed(texts::uploadFailure(outcome, plan_.romBlocks));
        return false;
    }

    SerialLink& link_;
    const QString& port_;
    const SetupPlan& plan_;
    SetupControl& control_;
    const SetupProgress& progress_;
    PortResult result_;
};

} // namespace

void SetupControl::attach(SerialLink* link)
{
    std::lock_guard<std::mutex> lock(mutex_);
    link_ = link;
    // A stop or an unplugging may come before there is a link to abort. Its flag stays set, so the
    // abort is made up for here, and directly, since setUpReader attaches on the thread that runs
    // the link.
    if (link_ && (stopped_ || gone_))
        link_->abort();
}

void SetupControl::abortLink()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The link lives on the reader's thread: the abort is posted there, where its wait runs.
    // An abort posted to a link that is gone by then is dropped with it.
    if (link_)
        QMetaObject::invokeMethod(
            link_, [link = link_] { link->abort(); }, Qt::QueuedConnection);
}

void SetupControl::stop()
{
    // Set before the abort, so that the step it wakes finds the reason. If attach runs at the same
    // moment, either attach sees the flag or abortLink sees the link.
    stopped_ = true;
    abortLink();
}

void SetupControl::portGone()
{
    gone_ = true;
    abortLink();
}

PortResult setUpReader(SerialLink& link, const QString& port, const SetupPlan& plan,
                       SetupControl& control, const SetupProgress& progress)
{
    control.attach(&link);
    PortResult result = Setup(link, port, plan, control, progress).run();
    // Detached before the caller gets the link back, so that a later stop posts nothing to it.
    control.attach(nullptr);
    return result;
}

} // namespace vantrel::cli
