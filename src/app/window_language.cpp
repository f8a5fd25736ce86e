#include "app/window_language.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

namespace vantrel {

bool prefersEnglish(const QStringList& uiLanguages)
{
    if (uiLanguages.isEmpty())
        return false;
    const QString first = uiLanguages.first();
    return first.compare(QLatin1String("en"), Qt::CaseInsensitive) == 0 ||
           first.startsWith(QLatin1String("en-"), Qt::CaseInsensitive) ||
           first.startsWith(QLatin1String("en_"), Qt::CaseInsensitive);
}

bool installWindowTranslation()
{
    if (!prefersEnglish(QLocale::system().uiLanguages()))
        return false;
    // Built into the program from i18n/vantrel_en.ts.
    static QTranslator english;
    if (!english.load(QStringLiteral(":/i18n/vantrel_en.qm")))
        return false;
    return QCoreApplication::installTranslator(&english);
}

} // namespace vantrel
