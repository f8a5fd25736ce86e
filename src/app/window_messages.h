#pragma once
// Messages that the core and the link compose in Russian (UTF-8), shown by the window in
// its own language. The core stays free of Qt: its texts are looked up here, at the
// window, by their Russian wording; a text with a name or a number in it is matched
// against its pattern and its parts are put into the translated pattern.

#include <QString>

#include <string>

namespace vantrel::app {

// `text` in the window's language; a text this table does not know comes back as it is.
QString windowMessage(const QString& text);
QString windowMessage(const std::string& utf8);

} // namespace vantrel::app
