#include "link/boot_loader_start.h"

#include "link/serial_link.h"

#include <QByteArray>

#include <chrono>

namespace vantrel {

namespace {

constexpr char kStartBootLoader[] = {'R', 'P', 'O', 'G', '\xC0', '\r'};
// The port is given a further moment after naming it before a firmware update.
constexpr auto kPortNamePause = std::chrono::milliseconds{100};
// The running firmware needs this long to hand the line to its boot-loader.
constexpr auto kBootLoaderStartPause = std::chrono::milliseconds{15};

} // namespace

bool startBootLoader(SerialLink& link, const QString& portListText)
{
    if (!link.openSelectedPort(portListText, kPortNamePause))
        return false;
    link.COMSendWait(kStartBootLoader, int(sizeof kStartBootLoader), QByteArray(), 0);
    link.pause(kBootLoaderStartPause);
    return true;
}

} // namespace vantrel
