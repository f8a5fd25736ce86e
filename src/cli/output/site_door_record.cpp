/*
 * Keeps the site's record for a command that was given door names, turning a port's index into its
 * door, group and port name and handing the rest to a SiteRecordFile. The calls go in order:
 * open(), then for a door its write-ahead callback and append(), and finish() last. Without a site
 * or a named door recording_ stays false, and these steps do no more than call the caller's done.
 */
#include "cli/output/site_door_record.h"

#include "cli/options/subcommand_parser.h"
#include "cli/output/exit_codes.h"
#include "cli/output/lines.h"
#include "link/run_identity_source.h"
#include "texts/site_texts.h"

#include <algorithm>

namespace vantrel::cli {

SiteDoorRecord::SiteDoorRecord(std::string command, const Site* site,
                               std::vector<const SiteDoor*> doors, QStringList ports)
    : command_(std::move(command)), site_(site), doors_(std::move(doors)), ports_(std::move(ports))
{
    recording_ = site_ && std::any_of(doors_.begin(), doors_.end(),
                                      [](const SiteDoor* door) { return door != nullptr; });
}

std::optional<int> SiteDoorRecord::open(const SubcommandParser& sub, bool locking)
{
    if (!recording_)
        return std::nullopt;
    // One identity serves both, so the record's lines and the lock name the same run.
    const RunIdentity run = newRunIdentity();
    if (const auto refusal = file_.open(*site_, run))
        return sub.usageError(*refusal);
    if (!locking)
        return std::nullopt;
    auto lock = takeSiteLock(*site_, run);
    if (const auto* refusal = std::get_if<SiteLockRefusal>(&lock)) {
        printLine(stderr, texts::siteLockRefusal(*refusal));
        return kExitUsage;
    }
    // Kept in a member, so the lock is held beyond this call, as long as this object lives.
    lock_ = std::get<SiteLock>(std::move(lock));
    return std::nullopt;
}

jobs::RecordSubject SiteDoorRecord::subjectOf(int index) const
{
    jobs::RecordSubject subject;
    subject.command = command_;
    subject.door = doors_[std::size_t(index)];
    subject.port = ports_[index].toStdString();
    return subject;
}

const SiteGroup& SiteDoorRecord::groupOf(int index) const
{
    // A door's group is checked as the site loads; a door outside any is judged by none.
    static const SiteGroup none;
    // Dereferences the site and the door, so callers first rule out a port that is no door.
    const SiteGroup* group = site_->group(doors_[std::size_t(index)]->group);
    return group ? *group : none;
}

std::function<QCoro::Task<bool>(const jobs::ChangeIntent&)> SiteDoorRecord::writeAhead(int index)
{
    if (!recording_ || !doors_[std::size_t(index)])
        return {};
    // The callback captures this object and must not outlive it; subject and group are looked up
    // when it runs.
    return [this, index](const jobs::ChangeIntent& intent) {
        return file_.writeAhead(intent, subjectOf(index), groupOf(index));
    };
}

void SiteDoorRecord::append(int index, const jobs::ReaderJobOutcome& outcome,
                            const PortResult& result, std::function<void()> done)
{
    if (!recording_ || !doors_[std::size_t(index)]) {
        done();
        return;
    }
    jobs::RecordSubject subject = subjectOf(index);
    subject.ok = result.ok;
    subject.result = result.text.toStdString();
    file_.append(outcome, subject, groupOf(index), std::move(done));
}

void SiteDoorRecord::finish()
{
    if (!recording_)
        return;
    // Waiting first lets the last failures be counted before they are told.
    file_.finish();
    file_.sayUnrecorded();
}

} // namespace vantrel::cli
