#pragma once
// The network port names (tcp://..., rfc2217://...) that opened, newest first, kept in the
// user's settings so that the port list offers them again after a restart.

#include <QString>
#include <QStringList>

namespace vantrel {

class RecentPorts
{
public:
    static constexpr int kKept = 10;

    // The names kept, newest first.
    static QStringList names();
    // A network port name that opened goes to the front; any other name is not kept.
    static void remember(const QString& portName);
};

} // namespace vantrel
