#include "link/run_identity_source.h"

#include <QRandomGenerator>
#include <QString>
#include <QSysInfo>

#ifndef Q_OS_WIN
#include <pwd.h>
#include <unistd.h>
#endif

namespace vantrel {

namespace {

// The account's name from the user database, which the environment cannot fake; the
// environment where the database has no entry (a container's bare uid).
std::string accountName()
{
#ifndef Q_OS_WIN
    if (const passwd* entry = ::getpwuid(::geteuid()); entry && entry->pw_name)
        return entry->pw_name;
    return qEnvironmentVariable("USER").toStdString();
#else
    return qEnvironmentVariable("USERNAME").toStdString();
#endif
}

} // namespace

RunIdentity newRunIdentity()
{
    const quint64 id = QRandomGenerator::system()->generate64();
    return {QStringLiteral("%1").arg(id, 16, 16, QLatin1Char('0')).toStdString(), accountName(),
            QSysInfo::machineHostName().toStdString(), VANTREL_VERSION};
}

} // namespace vantrel
