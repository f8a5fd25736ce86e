#pragma once
// Debian's chromium, headless, to look at the hand-over page as a browser lays it out and
// prints it: kept off every network, with a profile of its own.

#include "cli/support/cli_process.h"

#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace vantrel::testing {

inline QString chromium()
{
    return QStandardPaths::findExecutable(QStringLiteral("chromium"));
}

// A first start of chromium on a loaded machine takes a while.
inline constexpr int kChromiumFinishMs = 180000;

inline CliRun runChromium(const QStringList& what, const QString& profile)
{
    QProcess process;
    process.setProgram(chromium());
    process.setArguments(
        QStringList{"--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                    "--no-first-run", "--disable-background-networking",
                    "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile} +
        what);
    process.start();
    return finishRun(process, kChromiumFinishMs);
}

} // namespace vantrel::testing
