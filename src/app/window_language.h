#pragma once
// The window speaks Russian, its source language. When the first language the desktop
// prefers is English, the English translation is loaded; any other language, and the C
// locale, keep Russian. The texts the reader sends and receives never change.

#include <QStringList>

namespace vantrel {

// True when the first of `uiLanguages` (QLocale's form: "en-GB", "ru-RU", "C") is English.
bool prefersEnglish(const QStringList& uiLanguages);

// Installs the English translation on the application when the system prefers English.
// Returns whether it did. Call once, after the application object exists.
bool installWindowTranslation();

} // namespace vantrel
