/*
 * Gives the running application its names; describeApplication() needs the application object to
 * exist already, because its type decides which names are set.
 */
#include "app/application_identity.h"

#include <QCoreApplication>
#include <QGuiApplication>

namespace vantrel {

QString windowCaption()
{
    return QCoreApplication::translate("MainWindow", "Vantrel  Конфигуратор");
}

void describeApplication()
{
    QCoreApplication::setApplicationName(QString::fromLatin1(kProgramName));
    QCoreApplication::setApplicationVersion(QStringLiteral(VANTREL_VERSION));
    QCoreApplication::setOrganizationName(QStringLiteral("Vantrel"));
    // The cast gives null for a plain QCoreApplication, which skips the window names.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopId));
        QGuiApplication::setApplicationDisplayName(windowCaption());
    }
}

} // namespace vantrel
