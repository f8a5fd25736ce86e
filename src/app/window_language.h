#pragma once
// The window speaks Russian, its source language. When the first language the desktop
// prefers is English, the English translation is loaded; any other language, and the C
// locale, keep Russian. The texts the reader sends and receives never change.

#include <QString>
#include <QStringList>

namespace vantrel {

// True when the first of `uiLanguages` (QLocale's form: "en-GB", "ru-RU", "C") is English.
bool prefersEnglish(const QStringList& uiLanguages);

// Installs the English translation on the application when the system prefers English,
// and Qt's own Russian (qtbase_ru: file dialogs, standard buttons, context menus) when it
// does not. Returns whether the English one was installed. Call once, after the
// application object exists.
bool installWindowTranslation();

// Qt's Russian translation from Qt's translations folder; false when it is not there.
bool installToolkitTranslation();
QString toolkitTranslationFolder();

} // namespace vantrel
