#include "app/failure_advice.h"

#include <QCoreApplication>

#include <array>

namespace vantrel {

namespace {

struct FamilyKeys
{
    std::string_view format;
    std::string_view arguments;
    const char* family;
};

constexpr std::array<FamilyKeys, 5> kFamilyKeys = {{
    {"ZFMT", "ZARG", "Default"},
    {"ZFME", "ZARE", "Em Marine"},
    {"ZFMM", "ZARM", "Mifare"},
    {"ZFMH", "ZARH", "HID"},
    {"ZFMI", "ZARI", "iCode"},
}};

} // namespace

QString withAdvice(const QString& message, const QString& advice)
{
    const qsizetype end = message.indexOf(QLatin1Char('\n'));
    if (end < 0)
        return message + QLatin1Char('\n') + advice;
    return message.left(end + 1) + advice + message.mid(end);
}

QString settingCaption(std::string_view key)
{
    for (const FamilyKeys& f : kFamilyKeys) {
        if (key == f.format)
            return QCoreApplication::translate("FailureAdvice", "«Строка формата, %1»").arg(QLatin1String(f.family));
        if (key == f.arguments)
            return QCoreApplication::translate("FailureAdvice", "«Аргументы, %1»").arg(QLatin1String(f.family));
    }
    if (key == "ZNOC")
        return QCoreApplication::translate("FailureAdvice", "«Карта убрана»");
    if (key == "ZWGD")
        return QCoreApplication::translate("FailureAdvice", "«Wiegand»");
    if (key == "ZDIR")
        return QCoreApplication::translate("FailureAdvice", "«Режим совместимости»");
    if (key == "ZBOR")
        return QCoreApplication::translate("FailureAdvice", "«Порядок байт»");
    return QString::fromLatin1(key.data(), qsizetype(key.size()));
}

QString readNotAnsweredAdvice(const QString& port)
{
    return QCoreApplication::translate("FailureAdvice", "Считыватель на порту %1 не ответил за 5 с: проверьте, включено ли его питание, "
              "к этому ли порту он подключён и не занят ли порт другой программой.")
        .arg(port);
}

QString notAcknowledgedAdvice(const QString& port, std::string_view key)
{
    if (key == "ZSAV")
        return QCoreApplication::translate("FailureAdvice", "Считыватель на порту %1 не подтвердил сохранение настроек: проверьте его "
                  "питание и подключение и запишите настройки снова.")
            .arg(port);
    return QCoreApplication::translate("FailureAdvice", "Считыватель на порту %1 не подтвердил настройку %2: проверьте его питание и "
              "подключение и запишите настройки снова.")
        .arg(port, settingCaption(key));
}

QString bootLoaderSilentAdvice(const QString& port)
{
    return QCoreApplication::translate("FailureAdvice", "Загрузчик считывателя на порту %1 не ответил: выключите и снова включите питание "
              "считывателя, затем запустите загрузку прошивки снова.")
        .arg(port);
}

QString blockNotAcknowledgedAdvice(const QString& port)
{
    return QCoreApplication::translate("FailureAdvice", "Считыватель на порту %1 ждёт прошивку в загрузчике: проверьте его питание и "
              "подключение и запустите загрузку прошивки снова.")
        .arg(port);
}

} // namespace vantrel
