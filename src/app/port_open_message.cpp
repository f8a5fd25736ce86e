#include "app/port_open_message.h"

#include <QCoreApplication>

namespace vantrel {

QString portOpenFailureLine(const PortOpenFailure& failure)
{
    switch (failure.cause) {
    case PortOpenFailure::Cause::None:
    case PortOpenFailure::Cause::NoName:
        return {};
    case PortOpenFailure::Cause::NotFound:
        return QCoreApplication::translate(
                   "PortOpenMessage",
                   "Такого порта нет в системе (%1): проверьте имя порта и подключение считывателя.")
            .arg(failure.systemText);
    case PortOpenFailure::Cause::AccessDenied:
        if (failure.deviceGroup.isEmpty())
            return QCoreApplication::translate("PortOpenMessage", "Нет прав на порт (%1).").arg(failure.systemText);
        return QCoreApplication::translate(
                   "PortOpenMessage",
                   "Нет прав на порт (%1): он доступен группе %2. Добавьте себя в группу "
                   "командой sudo usermod -aG %2 $USER и войдите в систему заново.")
            .arg(failure.systemText, failure.deviceGroup);
    case PortOpenFailure::Cause::InUse:
        return QCoreApplication::translate("PortOpenMessage",
                                           "Порт занят другой программой (%1): закройте её и повторите.")
            .arg(failure.systemText);
    case PortOpenFailure::Cause::Other:
        break;
    }
    return QCoreApplication::translate("PortOpenMessage", "Причина: %1.").arg(failure.systemText);
}

QString withPortOpenFailure(const QString& firstLine, const PortOpenFailure& failure)
{
    const QString line = portOpenFailureLine(failure);
    return line.isEmpty() ? firstLine : firstLine + QLatin1Char('\n') + line;
}

} // namespace vantrel
