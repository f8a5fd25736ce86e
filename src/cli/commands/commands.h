#pragma once
// The subcommands of vantrel-cli. Each takes its own arguments (the program name first,
// then what follows the subcommand's name) and returns the exit code.

#include <QStringList>

namespace vantrel::cli {

int runPorts(const QStringList& arguments);
int runRead(const QStringList& arguments);
int runWrite(const QStringList& arguments);
int runFlash(const QStringList& arguments);
int runMonitor(const QStringList& arguments);
int runPreview(const QStringList& arguments);
int runStation(const QStringList& arguments);
int runAudit(const QStringList& arguments);
int runApply(const QStringList& arguments);
int runDoors(const QStringList& arguments);
int runReport(const QStringList& arguments);

} // namespace vantrel::cli
