// What the window says when a port will not open: the first line as it always was, then
// the system's words and the remedy.

#include "app/port_open_message.h"

#include <QTest>

using vantrel::PortOpenFailure;
using Cause = PortOpenFailure::Cause;

Q_DECLARE_METATYPE(PortOpenFailure::Cause)

class PortOpenMessageTest : public QObject
{
    Q_OBJECT
private slots:
    void message_data()
    {
        QTest::addColumn<Cause>("cause");
        QTest::addColumn<QString>("systemText");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("message");

        const QString first = QString::fromUtf8("Ошибка открытия /dev/ttyUSB0");
        QTest::newRow("opened") << Cause::None << ""
                                << "" << first;
        QTest::newRow("no name") << Cause::NoName << ""
                                 << "" << first;
        QTest::newRow("missing")
            << Cause::NotFound << "No such file or directory"
            << ""
            << first +
                   QString::fromUtf8("\nТакого порта нет в системе (No such file or directory): "
                                     "проверьте имя порта и подключение считывателя.");
        QTest::newRow("permission, dialout")
            << Cause::AccessDenied << "Permission denied"
            << "dialout"
            << first +
                   QString::fromUtf8("\nНет прав на порт (Permission denied): он доступен группе "
                                     "dialout. Добавьте себя в группу командой sudo usermod -aG "
                                     "dialout $USER и войдите в систему заново.");
        QTest::newRow("permission, another group")
            << Cause::AccessDenied << "Permission denied"
            << "uucp"
            << first +
                   QString::fromUtf8("\nНет прав на порт (Permission denied): он доступен группе "
                                     "uucp. Добавьте себя в группу командой sudo usermod -aG "
                                     "uucp $USER и войдите в систему заново.");
        QTest::newRow("permission, group unknown")
            << Cause::AccessDenied << "Permission denied"
            << "" << first + QString::fromUtf8("\nНет прав на порт (Permission denied).");
        QTest::newRow("in use") << Cause::InUse << "Permission error while locking the device"
                                << ""
                                << first +
                                       QString::fromUtf8(
                                           "\nПорт занят другой программой (Permission error while "
                                           "locking the device): закройте её и повторите.");
        QTest::newRow("too many open files")
            << Cause::TooManyOpenFiles << "Out of resources"
            << ""
            << first +
                   QString::fromUtf8(
                       "\nСлишком много открытых файлов (предел 256): закройте другие программы "
                       "или поднимите предел (ulimit -n).");
        // A system text holding a placeholder is shown as it is, not filled in again.
        QTest::newRow("other") << Cause::Other << "Unknown error %2"
                               << "" << first + QString::fromUtf8("\nПричина: Unknown error %2.");
    }

    void message()
    {
        QFETCH(Cause, cause);
        QFETCH(QString, systemText);
        QFETCH(QString, group);
        QFETCH(QString, message);
        PortOpenFailure failure;
        failure.cause = cause;
        failure.systemText = systemText;
        failure.deviceGroup = group;
        failure.device = QStringLiteral("/dev/ttyUSB0");
        failure.openFilesLimit = 256;
        QCOMPARE(vantrel::withPortOpenFailure(QString::fromUtf8("Ошибка открытия /dev/ttyUSB0"),
                                              failure),
                 message);
    }
};

QTEST_GUILESS_MAIN(PortOpenMessageTest)
#include "port_open_message_test.moc"
