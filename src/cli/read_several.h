#pragma once
// 'read' with several ports: every reader read at once; with --json one object per port
// per line (JSON Lines), each with the settings in "settings", else one table per port
// under its name.

#include "core/reader_settings.h"

#include <QStringList>

#include <functional>

namespace vantrel::cli {

// `labels` name each port in the lines for people (a site's door with its port), `doors`
// in the JSON lines (empty for a plain port).
int readSeveralPorts(const QStringList& ports, bool json,
                     const std::function<void(const ReaderSettings&)>& printTable, const QStringList& labels,
                     const QStringList& doors);

} // namespace vantrel::cli
