#include "app/site_messages.h"

#include "app/window_messages.h"

#include <QCoreApplication>
#include <QStringList>

namespace vantrel::app {

QString siteLockRefusalText(const SiteLockRefusal& refusal)
{
    switch (refusal.kind) {
    case SiteLockRefusal::Kind::HeldByAnother: {
        const SiteLockHolder& h = refusal.holder;
        if (h.pid == 0)
            return QCoreApplication::translate("WindowMessages",
                                               "На этом объекте уже идёт другая запись (файл %1 "
                                               "занят). Ничего не отправлено.")
                .arg(refusal.path);
        return QCoreApplication::translate(
                   "WindowMessages",
                   "На этом объекте уже идёт другая запись (процесс %1, пользователь %2, "
                   "компьютер %3, с %4). Ничего не отправлено.")
            .arg(QString::number(h.pid), h.user, h.host, h.since);
    }
    case SiteLockRefusal::Kind::CannotMake:
        return QCoreApplication::translate(
                   "WindowMessages",
                   "Не удалось заблокировать журнал объекта (%1): %2. Ничего не отправлено.")
            .arg(refusal.path, refusal.systemText);
    case SiteLockRefusal::Kind::NotALockFile:
        return QCoreApplication::translate(
                   "WindowMessages",
                   "Не удалось заблокировать журнал объекта: имя %1 занято посторонним "
                   "файлом, уберите его. Ничего не отправлено.")
            .arg(refusal.path);
    }
    return {};
}

QString recordLineNotWrittenText(const QString& fileName, const std::error_code& error)
{
    return QCoreApplication::translate("WindowMessages",
                                       "Строка в журнал объекта %1 не записана: %2.")
        .arg(fileName, QString::fromLocal8Bit(error.message()));
}

QString differsFromGroupText(const QString& door, const QString& group, bool ownSettings,
                             const std::vector<std::string>& keys)
{
    if (keys.empty())
        return {};
    QStringList names;
    for (const std::string& key : keys)
        names << fieldCaption(key);
    if (ownSettings)
        return QCoreApplication::translate("WindowMessages",
                                           "Дверь %1 теперь отличается от того, что ей задаёт "
                                           "объект (группа %2 и её собственные настройки): %3.")
            .arg(door, group, names.join(QStringLiteral(", ")));
    return QCoreApplication::translate("WindowMessages",
                                       "Дверь %1 теперь отличается от группы %2: %3.")
        .arg(door, group, names.join(QStringLiteral(", ")));
}

} // namespace vantrel::app
