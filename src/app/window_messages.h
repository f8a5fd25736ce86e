#pragma once
// The window's words for what the core and the link report: each outcome worded once, in
// Russian through tr() (context "WindowMessages"), and so in English through the window's
// translation. The core and the link hand over data (a key, a kind, a block, a port); no
// sentence is composed below the window.

#include "core/cfg_file.h"
#include "core/config_commands.h"
#include "core/rom_file.h"
#include "link/config_sequences.h"
#include "link/firmware_upload.h"
#include "link/line_loss.h"
#include "link/port_open_failure.h"

#include <QString>

#include <optional>
#include <string_view>

namespace vantrel::app {

// The window's table of setting names, by command key. A setting named in a sentence:
// "формат Mifare", "аргументы Default", "NOC", "byteorder".
QString settingName(std::string_view key);
// The caption of the field that shows the setting: "Строка формата, Mifare", "Карта убрана".
QString fieldCaption(std::string_view key);

// Why settings cannot be written, before anything is sent.
QString writeProblemText(const WriteProblem& problem);
// The line for a command the reader did not acknowledge: "Ошибка установки формата.".
QString notAcknowledgedText(std::string_view key);
// "Связь с портом COM3 потеряна.", and under it what to do when the line said why in a way
// a technician can act on: a device server behind a misnamed port (telnet named raw, TLS
// named plain) or one that weighs the client certificate only once TLS began.
QString portLostText(const QString& port, const std::optional<LineLoss>& loss = std::nullopt);
// What a writing that stopped at `failedKey` leaves in the reader.
QString partlyWrittenText(std::string_view failedKey);

// The message of a failed reading, with the advice of a reader that did not answer.
// `loss`: why the port went away, when it did.
QString readFailureText(const ReadOutcome& outcome, const QString& port,
                        const std::optional<LineLoss>& loss = std::nullopt);
// The message of a writing: done, refused, or stopped at a command (with the advice and
// what it leaves in the reader).
QString writeOutcomeText(const WriteOutcome& outcome, const QString& port,
                         const std::optional<LineLoss>& loss = std::nullopt);

// A CFG file that was refused.
QString cfgErrorText(const CfgError& error);
// A ROM file that was refused.
QString romProblemText(RomProblem problem, const QString& fileName);
// The end of a firmware upload, with its advice; a port that would not open again says
// why, from `openFailure`.
QString uploadOutcomeText(const UploadOutcome& outcome, const QString& port, const QString& romPath,
                          const PortOpenFailure& openFailure,
                          const std::optional<LineLoss>& loss = std::nullopt);

// The line under a failed open of a device server inside TLS: the credentials that cannot
// be used, the server's certificate that does not check (with its facts and how to trust
// it), the client certificate it asks for or refuses, a plain port named tls:// or a TLS
// port named plain. Empty for any other cause.
QString tlsOpenFailureLine(const PortOpenFailure& failure);

// A writing's result as the site's record holds it: the record is shared with the command
// line and read by its hand-over report, so it is in the command line's words whatever the
// window's language ("written and stored", "ZNOC: no acknowledgement within 1000 ms").
QString recordResultText(const WriteOutcome& outcome,
                         const std::optional<LineLoss>& loss = std::nullopt);

} // namespace vantrel::app
