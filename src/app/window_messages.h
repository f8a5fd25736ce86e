#pragma once
// The window's words for what the core and the link report: each outcome worded once, in
// Russian through tr() (context "WindowMessages"), and so in English through the window's
// translation. The core and the link hand over data (a key, a kind, a block, a port); no
// sentence is composed below the window.

#include "core/cfg_file.h"
#include "core/config_commands.h"
#include "core/rom_file.h"
#include "jobs/job_outcome.h"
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

// The window's commands that run a reader job.
enum class WindowJob { Read, Write, Firmware };

// What the window says once a job of `command` on `port` has ended, made from the job's
// outcome alone: done, the port that did not open, the reader that did not answer, the
// line lost, with what to do and what it leaves in the reader. Empty when a stop ended
// the job (the window is closing, and nobody is left to read it). `romPath` names the
// firmware's file.
QString jobOutcomeText(WindowJob command, const jobs::ReaderJobOutcome& outcome,
                       const QString& port, const QString& romPath = {});

// The same for each command on its own, once the job is past its open and was not stopped.
QString readOutcomeText(const jobs::ReaderJobOutcome& outcome, const QString& port);
QString writeOutcomeText(const jobs::ReaderJobOutcome& outcome, const QString& port);
QString uploadOutcomeText(const jobs::ReaderJobOutcome& outcome, const QString& port,
                          const QString& romPath);

// A CFG file that was refused.
QString cfgErrorText(const CfgError& error);
// A ROM file that was refused.
QString romProblemText(RomProblem problem, const QString& fileName);
// The line under a failed open of a device server inside TLS: the credentials that cannot
// be used, the server's certificate that does not check (with its facts and how to trust
// it), the client certificate it asks for or refuses, a plain port named tls:// or a TLS
// port named plain. Empty for any other cause.
QString tlsOpenFailureLine(const PortOpenFailure& failure);

// A writing's result as the site's record holds it: the record is shared with the command
// line and read by its hand-over report, so it is in the command line's words whatever the
// window's language ("written and stored", "ZNOC: no acknowledgement within 1000 ms").
QString recordResultText(const jobs::ReaderJobOutcome& outcome);

} // namespace vantrel::app
