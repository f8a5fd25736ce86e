#pragma once
// The site's record line of one door's job, made from the job's outcome alone, the same
// whichever front end ran the job: the versions it read, the set commands the reader
// acknowledged (with their values before and after), and how the reader stood against its
// group at the job's last read (the read-back when there is one).

#include "core/site.h"
#include "core/site_record.h"
#include "jobs/job_outcome.h"
#include "jobs/reader_job.h"
#include "jobs/record_log.h"

#include <functional>
#include <string>
#include <string_view>

namespace vantrel::jobs {

// What the front end says of the job: the command it ran ("apply", "audit", "write
// (window)"), the door and the port as it resolved it, and its result in its own words.
struct RecordSubject
{
    std::string command;
    const SiteDoor* door = nullptr;
    std::string port;
    bool ok = false;
    std::string result;
    // Who wrote the line and against which site, settings and ROM.
    RecordIdentity identity;
};

// The line for `outcome`; `group` is the door's group: `matches` and `differences` are
// judged against what the site says for the door (DoorSettings over what the reader held,
// and the group's firmware's version). Stamped with the current time (UTC, ISO 8601 with
// milliseconds).
RecordLine RecordLineOf(const ReaderJobOutcome& outcome, const RecordSubject& subject,
                        const SiteGroup& group);

// The intent line of a job about to change its reader: what it is about to send, before
// anything is. Stamped as RecordLineOf stamps.
RecordLine IntentLineOf(const ChangeIntent& intent, const RecordSubject& subject);

// The setting's name for people ("Wiegand type") for its key, as the front end words it.
using SettingName = std::function<std::string(std::string_view key)>;

// The line as the record holds it: one JSON object and its line break.
std::string RecordText(const RecordLine& line, const SettingName& settingName);

// Appends the line of one door's job to the record: what a front end calls on its own
// thread (the window's GUI thread, the command line's main thread) as each door ends.
// `written` is told once the line's sync has returned, as RecordLog::append tells it.
void AppendDoorLine(RecordLog& log, const ReaderJobOutcome& outcome, const RecordSubject& subject,
                    const SiteGroup& group, const SettingName& settingName,
                    RecordLog::Written written = {});

} // namespace vantrel::jobs
