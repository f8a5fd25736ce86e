/*
 * Keeps a short list of network port names in the user's INI settings. Both methods are static and
 * hold nothing in memory: remember() rereads the list through names(), edits it and writes it
 * back.
 */
#include "app/recent_ports.h"

#include "core/port_address.h"

#include <QSettings>

namespace vantrel {

namespace {

const QString kKey = QStringLiteral("ports/recentNetworkPorts");

QSettings store()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Vantrel"),
                     QStringLiteral("vantrel-configurator"));
}

} // namespace

QStringList RecentPorts::names()
{
    QStringList kept;
    // The file is the user's: only well-formed network names come back from it.
    for (const QString& name : store().value(kKey).toStringList()) {
        if (parseNetworkPortName(name.toStdString()) && !kept.contains(name) && kept.size() < kKept)
            kept.append(name);
    }
    return kept;
}

void RecentPorts::remember(const QString& portName)
{
    if (!parseNetworkPortName(portName.toStdString()))
        return;
    QStringList kept = names();
    // Removing before prepending moves a known name to the front without duplicating it; an
    // eleventh name pushes out the last.
    kept.removeAll(portName);
    kept.prepend(portName);
    while (kept.size() > kKept)
        kept.removeLast();
    QSettings settings = store();
    settings.setValue(kKey, kept);
}

} // namespace vantrel
