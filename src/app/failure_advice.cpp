/*
 * Builds translated advice for a reader that stays silent and splices it into an error message.
 * The advice functions return only the sentence, and withAdvice supplies the line break around it.
 * No state is kept: each call looks its wording up afresh, so it follows the translator installed
 * at that moment.
 */
#include "app/failure_advice.h"

#include "app/window_messages.h"

#include <QCoreApplication>

namespace vantrel {

QString withAdvice(const QString& message, const QString& advice)
{
    const qsizetype end = message.indexOf(QLatin1Char('\n'));
    if (end < 0)
        return message + QLatin1Char('\n') + advice;
    // The first break stays with the left part and is repeated by mid(end), so "A\nB" with advice
    // "X" becomes "A\nX\nB".
    return message.left(end + 1) + advice + message.mid(end);
}

QString settingCaption(std::string_view key)
{
    return QCoreApplication::translate("FailureAdvice", "«%1»").arg(app::fieldCaption(key));
}

QString readNotAnsweredAdvice(const QString& port, std::chrono::milliseconds timeout)
{
    // Integer division drops the fraction: 2500 ms shows as 2. Both values go into one arg() call,
    // so a "%2" inside a port name is not taken for a placeholder.
    return QCoreApplication::translate(
               "FailureAdvice",
               "Считыватель на порту %1 не ответил за %2 с: проверьте, включено ли его "
               "питание, к этому ли порту он подключён и не занят ли порт другой программой.")
        .arg(port, QString::number(timeout.count() / 1000));
}

QString notAcknowledgedAdvice(const QString& port, std::string_view key)
{
    // The store command names no single setting, so it returns before the caption lookup below.
    if (key == "ZSAV")
        return QCoreApplication::translate(
                   "FailureAdvice",
                   "Считыватель на порту %1 не подтвердил сохранение настроек: проверьте его "
                   "питание и подключение и запишите настройки снова.")
            .arg(port);
    return QCoreApplication::translate(
               "FailureAdvice",
               "Считыватель на порту %1 не подтвердил настройку %2: проверьте его питание и "
               "подключение и запишите настройки снова.")
        .arg(port, settingCaption(key));
}

QString bootLoaderSilentAdvice(const QString& port)
{
    return QCoreApplication::translate(
               "FailureAdvice",
               "Загрузчик считывателя на порту %1 не ответил: выключите и снова включите питание "
               "считывателя, затем запустите загрузку прошивки снова.")
        .arg(port);
}

QString blockNotAcknowledgedAdvice(const QString& port)
{
    // Unlike bootLoaderSilentAdvice, this asks for no power cycle, since the reader is described
    // as still waiting in its boot-loader.
    return QCoreApplication::translate(
               "FailureAdvice",
               "Считыватель на порту %1 ждёт прошивку в загрузчике: проверьте его питание и "
               "подключение и запустите загрузку прошивки снова.")
        .arg(port);
}

} // namespace vantrel
