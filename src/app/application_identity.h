#pragma once
// The names the program goes by, in one place: the command line, the message boxes'
// title, the desktop's menu entry and icon all use these.

#include <QString>

namespace vantrel {

// The installed program and its manual page.
inline constexpr char kProgramName[] = "vantrel-configurator";
// The desktop entry, the icon and the AppStream component share this id.
inline constexpr char kDesktopId[] = "com.vantrel.Configurator";

// The window's caption, in the window's language.
QString windowCaption();

// Name, version, organisation, desktop id and display name of the running application.
// The display name is the window caption, so that message boxes carry it and the window
// manager shows the caption alone.
void describeApplication();

} // namespace vantrel
