/*
 * Carries the decisions of a dry run over to a later run. PlanBeingMade gathers an entry per door
 * as the reads come in, and write turns them into one text for a file or stdout. On the later run
 * SavedPlanOptions reads that text back before the site is loaded, as the plan supplies the site's
 * path, and checks the path afterwards. PlanCarriedOut pairs the plan's entries with the run's
 * doors by index, makes the reader job follow the plan, and words the refusal when the site entry
 * or the reader has changed.
 */
#include "cli/commands/apply_plan.h"

#include "cli/options/site_option.h"
#include "cli/output/lines.h"
#include "cli/output/port_result.h"
#include "core/site_entry.h"
#include "link/file_save.h"
#include "link/site_file_reader.h"
#include "texts/plan_texts.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <map>
#include <memory>
#include <string_view>

namespace vantrel::cli {

namespace {

const QString kStdStream = QStringLiteral("-");

// Used both when a plan is written and when it is carried out, so equal digests mean the same
// entry. The door's group must exist in the site, as the lookup is dereferenced.
std::string entrySha256(const SiteDoor& door, const Site& site)
{
    return SiteEntrySha256(door, *site.group(door.group), sha256Hex);
}

// "-" is said as what it stands for.
QString shownName(const QString& fileName)
{
    return fileName == kStdStream ? QStringLiteral("stdin") : fileName;
}

// The plan's bytes, from a file or stdin; the reason when they cannot be read.
std::variant<std::string, QString> planBytes(const QString& fileName)
{
    QFile file;
    if (fileName != kStdStream)
        file.setFileName(fileName);
    const bool opened = fileName == kStdStream ? file.open(stdin, QIODevice::ReadOnly)
                                               : file.open(QIODevice::ReadOnly);
    if (!opened)
        return QStringLiteral("%1: cannot read the plan: %2")
            .arg(shownName(fileName), file.errorString());
    // One byte more than the limit is asked for: a plan that is too long then differs from one
    // that just fits, and an endless stdin is not read whole.
    const QByteArray bytes = file.read(qint64(kMaxPlanBytes) + 1);
    return bytes.toStdString();
}

bool sameFile(const QString& a, const QString& b)
{
    // The canonical path is empty for a file that does not exist; without the test for it, two
    // missing files would count as the same one.
    const QString canonical = QFileInfo(a).canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(b).canonicalFilePath();
}

} // namespace

SavedPlanOptions::SavedPlanOptions()
    : planOption_(
          QStringLiteral("plan"),
          QStringLiteral(
              "Carry out the plan a dry run wrote with --plan-out ('-': read "
              "it from stdin): exactly its doors, batches, firmware and settings, on "
              "the site it names (--site, when given, must name the same file). A door whose "
              "reader now holds other settings or another version than the "
              "plan read, or whose site entry (the door, its group, the "
              "group's settings and ROM) changed since, is refused and "
              "counts as failed; nothing beyond the read is sent to it."),
          QStringLiteral("FILE")),
      planOutOption_(QStringLiteral("plan-out"),
                     QStringLiteral("With --dry-run: write the plan (JSON) to FILE ('-': "
                                    "stdout, the lines for people then go to stderr), for "
                                    "--plan to carry out. Written only when every door was "
                                    "read."),
                     QStringLiteral("FILE"))
{
}

void SavedPlanOptions::addTo(QCommandLineParser& parser)
{
    parser.addOptions({planOption_, planOutOption_});
}

// Runs before the site's doors are loaded. No value returned means go on, with or without a plan.
// The option checks come before the plan is read, so a refused command line takes nothing from
// stdin.
std::optional<QString> SavedPlanOptions::start(const QCommandLineParser& parser, bool dryRun,
                                               bool doorsChosen, SiteOption& site)
{
    planOut_ = parser.value(planOutOption_);
    if (parser.isSet(planOutOption_)) {
        if (!dryRun)
            return QStringLiteral("--plan-out writes the plan of a dry run: give --dry-run");
        if (planOut_.isEmpty())
            return QStringLiteral("--plan-out needs a file name ('-' for stdout)");
        if (parser.isSet(planOption_))
            return QStringLiteral("--plan carries out a plan; --plan-out makes one: give one");
    }
    if (!parser.isSet(planOption_))
        return std::nullopt;
    planFile_ = parser.value(planOption_);
    if (dryRun)
        return QStringLiteral("--plan carries out a plan; its dry run was the one that made it");
    if (doorsChosen)
        return QStringLiteral("--plan targets the plan's doors: name no door and no --exclude");
    if (parser.isSet(QStringLiteral("batch")))
        return QStringLiteral("--plan carries its own batches: give no --batch");
    const auto bytes = planBytes(planFile_);
    if (const auto* refusal = std::get_if<QString>(&bytes))
        return *refusal;
    auto read = ReadPlan(std::get<std::string>(bytes));
    if (const auto* fault = std::get_if<PlanFault>(&read))
        return QStringLiteral("%1: not a plan: %2")
            .arg(shownName(planFile_), texts::planFault(*fault));
    plan_ = std::get<SavedPlan>(std::move(read));
    site.setFileWithoutOption(q(plan_->sitePath));
    return std::nullopt;
}

std::optional<QString> SavedPlanOptions::checkStdout(bool jsonOnStdout) const
{
    if (planOut_ == kStdStream && jsonOnStdout)
        return QStringLiteral("--plan-out - and --json both write to stdout: give the plan a file");
    return std::nullopt;
}

std::optional<QString> SavedPlanOptions::checkSite(const Site& site) const
{
    // Compares files, not spellings: a relative path or a symbolic link to the same site passes.
    // Changed contents are not judged here but door by door, through the entry digests.
    if (!plan_ || sameFile(q(site.file), q(plan_->sitePath)))
        return std::nullopt;
    return QStringLiteral("%1: the plan is for the site %2, not %3")
        .arg(shownName(planFile_), q(plan_->sitePath), q(site.file));
}

QStringList SavedPlanOptions::doorNames() const
{
    // The batches flattened in order: {a, b}, {c} gives a, b, c, which the counts 2 and 1 from
    // takeBatches cut at the same places.
    QStringList names;
    if (plan_)
        for (const std::vector<std::string>& batch : plan_->batches)
            for (const std::string& door : batch)
                names << q(door);
    return names;
}

void SavedPlanOptions::takeBatches(Rollout& rollout) const
{
    // Needs a plan to be held. A single batch is the same as none, so inBatches is set from two
    // upwards.
    rollout.batchCounts.clear();
    for (const std::vector<std::string>& batch : plan_->batches)
        rollout.batchCounts.push_back(int(batch.size()));
    rollout.inBatches = plan_->batches.size() > 1;
}

std::FILE* SavedPlanOptions::humanStream(std::FILE* preferred) const
{
    // Keeps stdout for the plan's JSON alone when the plan goes there.
    return planOut_ == kStdStream ? stderr : preferred;
}

PlanCarriedOut::PlanCarriedOut(const SavedPlan& plan, const std::vector<const SiteDoor*>& doors,
                               const Site& site)
{
    // The map's keys borrow the names in the plan, and planned_ keeps pointers to its doors, so
    // the plan must outlive this object unchanged. A door that the plan does not hold makes at()
    // throw.
    std::map<std::string_view, const PlannedDoor*> byName;
    for (const PlannedDoor& door : plan.doors)
        byName.emplace(door.name, &door);
    for (const SiteDoor* door : doors) {
        const PlannedDoor& planned = *planned_.emplace_back(byName.at(door->name));
        // The firmware the plan names is the group's own, or the entry is not the one planned
        // against, however the plan came to name another.
        const SiteGroup& group = *site.group(door->group);
        // planJob loads the group's image, not one from the plan, so version and digest must both
        // agree; the version alone would let through another image under the same number.
        const bool firmwareOfGroup =
            !planned.firmware ||
            (group.firmware && planned.firmware->version == group.firmware->version &&
             planned.firmware->romSha256 == group.firmware->imageSha256);
        entryChanged_.push_back(planned.siteEntrySha256 != entrySha256(*door, site) ||
                                !firmwareOfGroup);
    }
}

// Called on a job that applyJob has filled, whose two choices it replaces. The callbacks keep the
// plan's entry and the image by address, so both must last until the job ends.
void PlanCarriedOut::planJob(jobs::ReaderJob& job, int index, const RomImage* rom) const
{
    const PlannedDoor& door = *planned_[std::size_t(index)];
    // The first read decides, before anything is sent, whether the reader is the one the
    // plan read; writeFor is asked again after a firmware, about what the new one holds.
    auto refused = std::make_shared<bool>(false);
    // A reader that answers no read is not the one the plan read: no boot-loader is sought.
    job.firstReadMayFail = false;
    // The flag is shared on the heap because both callbacks outlive this function. If the plan
    // read one version and the reader now reports another, the flag is set, no firmware is given,
    // and writeFor then returns no keys.
    job.firmwareFor = [&door, rom, refused](const std::optional<ReaderSettings>& held) {
        *refused = !held || DriftOf(door, settingsDigest(*held), versionText(*held)).any();
        return !*refused && door.firmware ? rom : nullptr;
    };
    job.writeFor = [&door, refused](const ReaderSettings& held) {
        if (*refused)
            return jobs::WriteChoice{held, std::vector<std::string>(), false};
        std::vector<std::string> keys;
        for (const PlannedSetting& setting : door.set)
            keys.push_back(setting.key);
        // Read when the plan was, so every value is one its setting takes.
        ReaderSettings wanted = WithPlannedSettings(held, door.set).value_or(held);
        // The planned values are laid over what the reader holds now, so other settings stay as
        // they are, also after a firmware. store can be true with no keys, for a door that matches
        // but was left unstored.
        return jobs::WriteChoice{std::move(wanted), std::move(keys), door.store};
    };
}

std::optional<QString> PlanCarriedOut::refusal(int index,
                                               const jobs::ReaderJobOutcome& outcome) const
{
    // Must come first: runApply returns an empty outcome for such a door, so the test for a
    // missing read would end here without a reason.
    if (entryChanged(index))
        return texts::siteEntryChangedSincePlan();
    if (!outcome.read)
        return std::nullopt; // not read: the job's own failure says why
    const PlannedDoor& door = *planned_[std::size_t(index)];
    const ReaderDrift drift =
        DriftOf(door, settingsDigest(*outcome.read), versionText(*outcome.read));
    if (!drift.any())
        return std::nullopt;
    return texts::readerChangedSincePlan(drift, door);
}

// Takes the slot of the door's index, so doors may finish in any order. A door that was not read,
// or whose downgrade was refused, is not added, and write counts its empty slot.
void PlanBeingMade::add(int index, const vantrel::DoorPlan& needs, const SiteDoor& door,
                        const SiteGroup& group, const ReaderSettings& held, bool unstored)
{
    std::optional<PlannedFirmware> firmware;
    if (needs.firmware)
        firmware = PlannedFirmware{needs.versionWanted, group.firmware->imageSha256};
    PlannedDoor planned = PlannedDoorOf(needs.wanted, needs.settings,
                                        !needs.settings.empty() || unstored, std::move(firmware));
    planned.name = door.name;
    planned.port = door.port;
    planned.group = door.group;
    // Taken from the same read the needs were worked out from; DriftOf compares them with the
    // reader when the plan is carried out.
    planned.heldSettingsSha256 = settingsDigest(held);
    planned.heldVersion = versionText(held);
    doors_[std::size_t(index)] = std::move(planned);
}

bool PlanBeingMade::write(const QString& file, const Site& site, const RunIdentity& run,
                          std::vector<std::vector<std::string>> batches) const
{
    SavedPlan plan;
    // Absolute, so that the plan can be carried out from another working directory.
    plan.sitePath = QFileInfo(q(site.file)).absoluteFilePath().toStdString();
    plan.siteSha256 = site.sha256;
    plan.madeAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
    plan.madeBy = run;
    int unread = 0;
    for (const std::optional<PlannedDoor>& door : doors_) {
        if (!door) {
            ++unread;
            continue;
        }
        plan.doors.push_back(*door);
        plan.doors.back().siteEntrySha256 = entrySha256(*site.door(door->name), site);
    }
    // One missing door is enough: with 9 of 10 added, unread is 1, nothing is written, and the
    // false returned counts in apply's exit code.
    if (unread > 0) {
        printLine(stderr, QStringLiteral("no plan written: %1 could not be read or planned")
                              .arg(unread == 1 ? QStringLiteral("1 door")
                                               : QStringLiteral("%1 doors").arg(unread)));
        return false;
    }
    plan.batches = std::move(batches);
    // doorNames and takeBatches look at the batches, not at plan.doors. A plan without any would
    // name no door, which runApply takes as every door of the site, so all go into one batch.
    if (plan.batches.empty()) {
        std::vector<std::string>& every = plan.batches.emplace_back();
        for (const PlannedDoor& door : plan.doors)
            every.push_back(door.name);
    }
    const std::string text = PlanText(plan);
    if (file == kStdStream) {
        // fwrite may merely fill the buffer; the flush brings out a full disk or a closed pipe
        // while it can still be reported.
        const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
                             std::fflush(stdout) == 0;
        if (!written)
            printLine(stderr, QStringLiteral("cannot write the plan to stdout"));
        return written;
    }
    const FileSave saved = saveFileReplacing(file, text);
    if (!saved.ok())
        printLine(stderr, QStringLiteral("%1: cannot write the plan: %2").arg(file, saved.reason));
    return saved.ok();
}

std::vector<std::vector<std::string>> batchNames(const std::vector<int>& batchCounts,
                                                 const std::vector<const SiteDoor*>& doors)
{
    std::vector<std::vector<std::string>> batches;
    std::size_t next = 0;
    for (const int count : batchCounts) {
        std::vector<std::string>& batch = batches.emplace_back();
        // Counts 2 and 3 over five doors give doors 0-1 and 2-4. The bound on next leaves a batch
        // short when the counts exceed the doors. No counts give no batches, which write turns
        // into a single one.
        for (int i = 0; i < count && next < doors.size(); ++i)
            batch.push_back(doors[next++]->name);
    }
    return batches;
}

} // namespace vantrel::cli
