#pragma once
// The command line's words, in English, for everything the core and the link report as
// data: each outcome is worded here once and every command uses the same words.

#include "cli/station/setup_stage.h"
#include "core/config_commands.h"
#include "core/rom_file.h"
#include "core/settings_differences.h"
#include "core/settings_file.h"
#include "link/firmware_upload.h"
#include "link/line_loss.h"
#include "link/port_open_failure.h"
#include "link/site_file_reader.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace vantrel::cli::texts {

// Text that came from outside (a site file, a reader) made safe to print: every control
// character (C0, DEL and C1: ESC, BEL, the OSC and CSI that would set a terminal's title or
// move its cursor) shown as \xHH, so that a line says what the text holds and does nothing
// to the terminal showing it.
QString escapedForTerminal(const QString& text);

// --- settings --------------------------------------------------------------------------

// A setting's name for people, by its command key: "ZFMM" is "format Mifare".
std::string settingName(std::string_view key);
// Where a settings object keeps a text setting: "ZFMM" is "\"formats\" entry 2".
std::string settingMember(std::string_view key);
// "ZFMM (format Mifare)".
QString keyAndName(std::string_view key);
// "verify: the reader holds other values for ZNOC (no-card text), ...".
QString heldOtherValues(const std::vector<std::string>& keys);

// Why settings cannot be written: "ZNOC: no-card text is 260 bytes long; ...".
QString writeProblem(const WriteProblem& problem);
// A given value that holds a control character, which no reader command may carry:
// "format Mifare (\"formats\" entry 2) holds a control character (CR) ...", the setting
// named as a settings file names it when `namedBySetting`.
QString controlCharacterGiven(std::string_view key, char c, bool namedBySetting);
// A settings file that was refused, without the file's name.
QString settingsFileError(const SettingsFileError& error);

// How a card line shows what a reader holds beside what it should hold.
enum class CardLineForm {
    HereOnFile, // audit: "    Mifare card line: M:1A2B3C4D here, 1A2B3C4D on file"
    Arrow,      // apply: "    Mifare card line: M:1A2B3C4D -> 1A2B3C4D"
};
// The card lines of a group of differences, one per card family, also when its format
// and its arguments both differ.
QStringList cardLines(const std::vector<SettingDifference>& differences, CardLineForm form);

// --- the conversation ------------------------------------------------------------------

// "no reply within 5000 ms", from the command's own time-out.
QString noReplyWithin(std::chrono::milliseconds timeout);
// "ZGET: no reply within 5000 ms": the reading went unanswered.
QString readNotAnswered();
// "ZNOC: no acknowledgement within 1000 ms".
QString notAcknowledged(std::string_view key, std::chrono::milliseconds timeout);
// "the port went away", with why when the line said.
QString portWentAway(const std::optional<LineLoss>& loss = std::nullopt);

// What is wrong with a network port's name: "port 65536 is out of range 1-65535".
QString networkNameProblem(const NetworkNameProblem& problem);
// "cannot open the port: no such device".
QString openFailure(const PortOpenFailure& failure);
// What is wrong with the TLS credentials named (--ca, --pin, --cert, --key, or a site's
// server), and what to do about it.
QString tlsCredentialsFailure(const TlsCredentialsFailure& failure);

// --- firmware --------------------------------------------------------------------------

// Why a ROM file is refused: "not a ROM file: ...".
QString romProblem(RomProblem problem);
// What `flash --check` says of a file the upload takes: "a firmware image of 29184 bytes
// in 114 of 256 bytes; the length at the end, 29188, fits the file (29188 bytes)".
QString romLayout(const RomLayout& layout);
// "20 blocks", "1 block".
QString blockCount(int count);
// "block 3 of 20" for the block counted from 0 as 2, of the `blocks` frames of the image
// (the closing short one, which the boot-loader does not answer, among them).
QString blockOf(int failedBlock, int blocks);
// "firmware loaded (20 blocks)".
QString firmwareLoaded(int blocks);
// A firmware upload that did not end in "loaded": the greeting unanswered, the reopen
// refused, a block unacknowledged or the port gone at it (counted from 1 of `blocks`).
QString uploadFailure(const UploadOutcome& outcome, int blocks);
// How far an upload is: "block 25 of 114, 21%, 26 s left" (the time left once a block is
// done, at the pace so far).
QString firmwareProgress(int done, int blocks, std::chrono::milliseconds elapsed);

// --- a provisioning station ------------------------------------------------------------

// What a reader at a station is doing: "loading the firmware".
QString setupStage(SetupStage stage);
// The line that stands for the readers at work beyond a terminal's rows.
QString moreReadersAtWork(int count);

// --- sites ---------------------------------------------------------------------------

// One fault of a site file as a technician reads it, without the file's name or place:
// "door \"lobby-east\" names the group \"lobbby\", which the site does not have (did you
// mean \"lobby\"?)".
QString siteFault(const SiteFault& fault);
// "FILE:LINE:COLUMN: " and the fault.
QString siteFaultAt(const QString& fileName, const SiteFault& fault);
// Why the site file itself could not be read: "cannot read the site file: ...".
QString siteFileUnreadable(const SiteFileUnreadable& unreadable);
// Every line a site file read from disk earns when it cannot be used: "FILE: cannot read
// the site file: ...", or "FILE:LINE:COLUMN: what" for each fault; none for a site.
QStringList
siteFileRefusal(const QString& fileName,
                const std::variant<Site, std::vector<SiteFault>, SiteFileUnreadable>& read);
// A name given for a port that the site does not have, with the nearest one:
// "the site has no door 'lobby-est'; did you mean 'lobby-east'? (...)".
QString targetFault(const TargetFault& fault);
// The site's record refused before anything is sent: "FILE: cannot open the site's record
// for appending: Permission denied" (a folder: "is a folder").
QString recordNotOpened(const QString& fileName, const std::error_code& error);
// A line of the site's record lost, said once: "FILE: cannot write the site's record: No
// space left on device".
QString recordNotWritten(const QString& fileName, const std::error_code& error);
// The doors left without a line at the end: "3 doors have no line in the site's record: No
// space left on device".
QString doorsWithoutRecordLine(int count, const std::error_code& error);

} // namespace vantrel::cli::texts
