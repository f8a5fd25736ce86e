#include "cli/station/reader_setup.h"

#include "cli/output/firmware_result.h"
#include "cli/output/machine_output.h"
#include "cli/run/interrupt_policy.h"
#include "cli/run/reader_session.h"
#include "core/config_commands.h"
#include "core/format_table.h"
#include "core/settings_differences.h"
#include "link/config_sequences.h"
#include "link/firmware_upload.h"
#include "link/serial_link.h"
#include "texts/firmware_texts.h"
#include "texts/settings_texts.h"
#include "texts/terminal_escaping.h"

namespace vantrel::cli {

namespace {

class Setup
{
public:
    Setup(SerialLink& link, const QString& port, const SetupPlan& plan, const PortUnderPolicy& work,
          ReaderPortState& state, const SetupProgress& progress)
        : link_(link), session_(link, port), plan_(plan), work_(work), state_(state),
          gone_(state.gone), progress_(progress)
    {
    }

    PortResult run()
    {
        if (work_.stopped())
            return stoppedDuring(QStringLiteral("before it began"), false);
        if (!session_.open())
            return gone_ ? unpluggedDuring(QStringLiteral("the opening of its port"))
                         : failed(session_.failure());
        state_.opened = true;
        enter(SetupStage::Reading);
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
            held = readAfterFirmware();
            if (!held)
                return result_;
        }
        const ReaderSettings wanted = plan_.patch.appliedTo(*held);
        enter(SetupStage::Writing);
        if (!write(wanted))
            return result_;
        enter(SetupStage::Verifying);
        if (!verify(wanted))
            return result_;
        result_.ok = true;
        // The version is the reader's own text: shown, never obeyed by the terminal.
        result_.text = firmwareText + QStringLiteral("written, stored and verified (version %1)")
                                          .arg(texts::escapedForTerminal(
                                              QString::fromStdString(*result_.facts.versionAfter)));
        return result_;
    }

private:
    enum ReadMode { Strict, Tolerant };

    void enter(SetupStage stage) const
    {
        if (progress_.stage)
            progress_.stage(stage);
    }

    bool interrupted() const { return work_.stopped() || gone_ || !link_.isOpen(); }

    PortResult failed(const QString& text)
    {
        result_.ok = false;
        result_.text = text;
        return result_;
    }

    PortResult unpluggedDuring(const QString& where)
    {
        state_.unplugged = true;
        return failed(QStringLiteral("unplugged during ") + where +
                      QStringLiteral(": plug it in again to start over"));
    }

    PortResult stoppedDuring(const QString& where, bool halfDone)
    {
        return failed(QStringLiteral("stopped by a second Ctrl-C ") + where +
                      (halfDone ? QStringLiteral("; left half done")
                                : QStringLiteral("; nothing was changed")));
    }

    // A stop or an unplugging while the settings were being read.
    PortResult endedWhile(const QString& what, bool halfDone)
    {
        if (work_.stopped())
            return stoppedDuring(QStringLiteral("while ") + what, halfDone);
        state_.unplugged = true;
        return failed(QStringLiteral("unplugged while ") + what +
                      QStringLiteral(": plug it in again to start over"));
    }

    // Strict: a reader that does not answer fails. Tolerant (before a firmware update): a
    // reader that waits in its boot-loader after an earlier failed update answers nothing,
    // and is updated all the same.
    std::optional<ReaderSettings> readSettings(ReadMode mode)
    {
        if (auto held = session_.read())
            return held;
        if (session_.portLost() || interrupted())
            endedWhile(QStringLiteral("its settings were read"), false);
        else if (mode == Strict)
            failed(session_.failure());
        return std::nullopt;
    }

    // The new firmware answers on the same port once it has started, and may miss the
    // first question.
    std::optional<ReaderSettings> readAfterFirmware()
    {
        if (!session_.open()) {
            if (gone_)
                unpluggedDuring(QStringLiteral("the restart after the firmware"));
            else
                failed(QStringLiteral("firmware loaded; then ") + session_.failure());
            return std::nullopt;
        }
        enter(SetupStage::ReadingAfterFlash);
        std::optional<ReaderSettings> held;
        for (int attempt = 0; attempt < kReadAttemptsAfterUpload && !held && !interrupted();
             ++attempt)
            held = readSettings(Strict);
        return held;
    }

    bool write(const ReaderSettings& wanted)
    {
        if (session_.write(wanted))
            return true;
        // A key names the command that failed; without one, nothing was sent.
        const QString key = session_.failedKey();
        if (!key.isEmpty() && work_.stopped())
            stoppedDuring(QStringLiteral("during ") + texts::keyAndName(key.toStdString()) +
                              QStringLiteral(": settings partly written and not stored"),
                          true);
        else if (!key.isEmpty() && (session_.portLost() || gone_))
            unpluggedDuring(texts::keyAndName(key.toStdString()));
        else
            failed(session_.failure());
        return false;
    }

    bool verify(const ReaderSettings& wanted)
    {
        const auto stored = session_.read();
        if (!stored) {
            if (interrupted())
                endedWhile(
                    QStringLiteral("the settings were read back (they are written and stored)"),
                    false);
            else
                failed(QStringLiteral("written and stored; verify: ") + session_.failure());
            return false;
        }
        result_.facts.versionAfter = versionText(*stored);
        result_.facts.settingsSha256 = settingsDigest(*stored);
        const auto differences = settingDifferences(*stored, wanted, std::string(kDefaultTestData));
        if (differences.empty())
            return true;
        result_.facts.differences = differencesJson(differences);
        std::vector<std::string> keys;
        keys.reserve(differences.size());
        for (const SettingDifference& d : differences)
            keys.push_back(d.key);
        failed(texts::heldOtherValues(keys));
        return false;
    }

    bool flash()
    {
        startBootLoader(link_);
        UploadProgress progress;
        if (progress_.blocks) {
            const int blocks = plan_.romBlocks;
            progress.setMaximum = [this, blocks](int) { progress_.blocks(0, blocks); };
            progress.setPosition = [this, blocks](int block) {
                progress_.blocks(block + 1, blocks);
            };
        }
        const UploadOutcome outcome = uploadFirmware(link_, *plan_.rom, progress);
        addUploadFacts(result_.facts, outcome, plan_.romBlocks);
        if (outcome.result == kUploadDone)
            return true;
        const QString where = outcome.failedBlock >= 0
                                  ? texts::blockOf(outcome.failedBlock, plan_.romBlocks)
                                  : QStringLiteral("the greeting of the boot-loader");
        if (work_.stopped())
            stoppedDuring(
                QStringLiteral("during ") + where +
                    QStringLiteral(" of the firmware (the reader waits in its boot-loader)"),
                true);
        else if (outcome.portLost || gone_)
            unpluggedDuring(where);
        else
            failed(texts::uploadFailure(outcome, plan_.romBlocks));
        return false;
    }

    SerialLink& link_;
    ReaderSession session_;
    const SetupPlan& plan_;
    const PortUnderPolicy& work_;
    ReaderPortState& state_;
    const std::atomic<bool>& gone_;
    const SetupProgress& progress_;
    PortResult result_;
};

} // namespace

PortResult setUpReader(SerialLink& link, const QString& port, const SetupPlan& plan,
                       const PortUnderPolicy& work, ReaderPortState& state,
                       const SetupProgress& progress)
{
    return Setup(link, port, plan, work, state, progress).run();
}

} // namespace vantrel::cli
