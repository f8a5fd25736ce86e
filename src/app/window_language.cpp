#include "app/window_language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace vantrel {

bool prefersEnglish(const QStringList& uiLanguages)
{
    if (uiLanguages.isEmpty())
        return false;
    const QString& first = uiLanguages.first();
    return first.compare(QLatin1String("en"), Qt::CaseInsensitive) == 0 ||
           first.startsWith(QLatin1String("en-"), Qt::CaseInsensitive) ||
           first.startsWith(QLatin1String("en_"), Qt::CaseInsensitive);
}

QString toolkitTranslationFolder()
{
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

bool installToolkitTranslation()
{
    // Debian ships it in qt6-translations-l10n, which the package only recommends: without
    // it the file dialogs and standard buttons stay English, and that is all.
    static QTranslator russian;
    if (!russian.load(QStringLiteral("qtbase_ru"), toolkitTranslationFolder()))
        return false;
    return QCoreApplication::installTranslator(&russian);
}

bool installWindowTranslation()
{
    if (!prefersEnglish(QLocale::system().uiLanguages())) {
        // The window speaks Russian: so do the toolkit's own texts.
        installToolkitTranslation();
        return false;
    }
    // Built into the program from i18n/vantrel_en.ts.
    static QTranslator english;
    if (!english.load(QStringLiteral(":/i18n/vantrel_en.qm")))
        return false;
    return QCoreApplication::installTranslator(&english);
}

} // namespace vantrel
