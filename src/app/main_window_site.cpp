// A read or a write of a site's door from the window: the write holds the site's lock, so
// that it never runs beside an apply, and each job's line goes to the site's record as
// the command line would write it for the same outcome.
#include "app/main_window.h"

#include "app/site_messages.h"
#include "app/window_site_record.h"
#include "core/site_plan.h"

namespace vantrel {

bool MainWindow::lockSiteForWrite()
{
    if (!siteRecord_ || !selectedDoor())
        return true;
    if (const auto refusal = siteRecord_->lockForWrite(jobRun_)) {
        prompts_->showMessage(app::siteLockRefusalText(*refusal));
        return false;
    }
    return true;
}

void MainWindow::unlockSite()
{
    if (siteRecord_)
        siteRecord_->unlock();
}

QCoro::Task<QString> MainWindow::recordDoorJob(app::WindowJob command,
                                               jobs::ReaderJobOutcome outcome)
{
    // A port that did not open left the reader as it was: nothing to record.
    const bool portOpened = outcome.ok() || outcome.failure.step != jobs::JobStep::Open;
    if (!siteRecord_ || !jobDoor_ || !portOpened || command == app::WindowJob::Firmware)
        co_return QString();
    const SiteDoor door = *jobDoor_;
    const jobs::LineWritten written =
        co_await siteRecord_->appendDoorLine(command, outcome, door, jobRun_);
    QString note;
    if (!written.ok())
        note = app::recordLineNotWrittenText(QString::fromStdString(siteRecord_->fileName()),
                                             written.error);
    // The window's writing reads nothing back: what the reader acknowledged and stored is
    // what the window sent, and that is judged against what the site says for the door.
    const SiteGroup* group = site_->group(door.group);
    if (command == app::WindowJob::Write && outcome.ok() && outcome.wanted && group) {
        const ReaderSettings& written = *outcome.wanted;
        const QString differs = app::differsFromGroupText(
            QString::fromStdString(door.name), QString::fromStdString(door.group),
            !door.settings.empty(),
            DifferingSettings(DoorSettings(*group, door).appliedTo(written), written));
        if (!differs.isEmpty())
            note = note.isEmpty() ? differs : note + u'\n' + differs;
    }
    co_return note;
}

} // namespace vantrel
