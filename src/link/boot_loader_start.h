#pragma once
// The first step of a firmware update, shared by the window and the command line: open
// the port, tell the running firmware to start its boot-loader, give it a moment.

#include <QString>

namespace vantrel {

class SerialLink;

// OpenSelectedPort for `portListText` with the further 100 ms after naming the port,
// then "RPOG" 0xC0 CR without waiting for an answer, then 15 ms. False when the port
// does not open (the link's deviceName() names it); nothing is sent then.
bool startBootLoader(SerialLink& link, const QString& portListText);

} // namespace vantrel
