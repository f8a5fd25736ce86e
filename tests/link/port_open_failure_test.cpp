// Why a port would not open, as the link reports it: a device that does not exist, one
// that another open holds, one the user may not open, and the rest.
#include "link/serial_port.h"

#include "support/pty_peer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#ifdef Q_OS_UNIX
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using vantrel::PortOpenFailure;
using vantrel::SerialPort;
using Cause = PortOpenFailure::Cause;

// Lets a Cause travel as a column of the data table, where QtTest stores and fetches each value by
// its metatype.
Q_DECLARE_METATYPE(PortOpenFailure::Cause)

namespace {

// Whether a user with no rights of its own can start the program at `path`.
bool othersCanRun(const QString& path)
{
    // QFileInfo::permission() is true only when all the given flags are set, so the file must be
    // both readable and executable for others.
    QFileInfo file(path);
    if (!file.permission(QFileDevice::ReadOther | QFileDevice::ExeOther))
        return false;
    // A program can be started only if each directory above it may be searched, which is the
    // execute bit. For /home/u/build/test the loop checks /home/u/build, /home/u and /home, and
    // stops at the root without checking it.
    for (QDir dir = file.absoluteDir(); !dir.isRoot(); dir.cdUp())
        if (!QFileInfo(dir.absolutePath()).permission(QFileDevice::ExeOther))
            return false;
    return true;
}

} // namespace

// The table-driven cause() covers failures that need no change of permissions. accessDenied()
// stands apart because it has to run without root's rights and may start this same program a
// second time to get there.
class PortOpenFailureTest : public QObject
{
    Q_OBJECT
private slots:
    void cause_data()
    {
        // The text chooses a branch in cause(): "held pty" and "file" prepare something, and any
        // other text, such as "nothing", prepares nothing.
        QTest::addColumn<QString>("setUp"); // what stands at the name when it is opened
        QTest::addColumn<QString>("name");  // {pty} and {dir} are filled in
        QTest::addColumn<Cause>("cause");
        QTest::addColumn<QString>("device"); // the device file reported

        QTest::newRow("no name") << "nothing"
                                 << "" << Cause::NoName << "";
        QTest::newRow("missing path")
            << "nothing"
            << "/nonexistent/ttyVANTREL" << Cause::NotFound << "/nonexistent/ttyVANTREL";
        // A bare name is looked up under /dev, and the failure reports the full path, not the name
        // as it was given.
        QTest::newRow("missing bare name")
            << "nothing"
            << "ttyVANTREL9" << Cause::NotFound << "/dev/ttyVANTREL9";
        QTest::newRow("held by another open") << "held pty"
                                              << "{pty}" << Cause::InUse << "{pty}";
        QTest::newRow("a plain file") << "file"
                                      << "{dir}/notaport" << Cause::Other << "{dir}/notaport";
    }

    void cause()
    {
        QFETCH(QString, setUp);
        QFETCH(QString, name);
        QFETCH(Cause, cause);
        QFETCH(QString, device);

        PtyPeer peer;
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Declared outside the branch so that it keeps the terminal open until the end of the
        // test. It also comes after the peer, so it is destroyed, and its port with it, while the
        // peer still exists.
        SerialPort holder;
        if (setUp == QLatin1String("held pty")) {
            if (!peer.start())
                QSKIP(qPrintable(QStringLiteral("no pseudo-terminal: ") + peer.error()));
            holder.setDeviceName(peer.slavePath());
            QVERIFY(holder.open());
        } else if (setUp == QLatin1String("file")) {
            // Leaves an empty ordinary file behind. The QFile closes at the end of this block, so
            // the later open meets a file that exists and that nobody holds.
            QFile file(dir.filePath(QStringLiteral("notaport")));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // The name and the expected device get the same replacements, since neither path is known
        // before the run: "{dir}/notaport" becomes the temporary directory's path followed by
        // /notaport in both.
        name.replace(QLatin1String("{pty}"), peer.slavePath())
            .replace(QLatin1String("{dir}"), dir.path());
        device.replace(QLatin1String("{pty}"), peer.slavePath())
            .replace(QLatin1String("{dir}"), dir.path());

        SerialPort port;
        port.setDeviceName(name);
        QString error;
        QVERIFY(!port.Open(&error));
        QVERIFY(!port.isOpen());
        const PortOpenFailure& failure = port.openFailure();
        QCOMPARE(failure.cause, cause);
        QCOMPARE(failure.device, device);
        // Where there was a device to try, the stored text must be the very one handed out through
        // the error argument, and not empty. The row without a name makes no claim about the text.
        if (cause != Cause::NoName) {
            QCOMPARE(failure.systemText, error);
            QVERIFY(!failure.systemText.isEmpty());
        }
        // No row here is a denied access, so no group may be suggested to the user.
        QVERIFY(failure.deviceGroup.isEmpty());
        if (setUp == QLatin1String("held pty"))
            QVERIFY2(holder.isOpen(), "the failed open disturbed the port's holder");
    }

    // Uses one SerialPort for both opens, because the point is that a NotFound left by the first
    // does not survive the second, successful one.
    void openingAgainClearsTheCause()
    {
        PtyPeer peer;
        if (!peer.start())
            QSKIP(qPrintable(QStringLiteral("no pseudo-terminal: ") + peer.error()));
        SerialPort port;
        port.setDeviceName(QStringLiteral("/nonexistent/ttyVANTREL"));
        QVERIFY(!port.open());
        port.setDeviceName(peer.slavePath());
        QVERIFY(port.open());
        QCOMPARE(port.openFailure().cause, Cause::None);
    }

    // The device's permissions keep the user out. Root opens anything, so as root the test
    // runs itself again as the unprivileged user nobody.
    void accessDenied()
    {
#ifndef Q_OS_UNIX
        QSKIP("device permissions are a Unix matter");
#else
        if (::geteuid() == 0) {
            const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
            if (setpriv.isEmpty())
                QSKIP("running as root without setpriv to become another user");
            if (!othersCanRun(QCoreApplication::applicationFilePath()))
                QSKIP("the test program lies where the user nobody cannot reach it");
            QProcess child;
            // Clearing the supplementary groups matters as much as the two ids, since a group kept
            // from root could still grant access. The last argument makes QtTest run this one
            // function, and the child, no longer root, goes past this branch instead of starting
            // another child.
            child.start(setpriv, {"--reuid=65534", "--regid=65534", "--clear-groups",
                                  QCoreApplication::applicationFilePath(), "accessDenied"});
            QVERIFY(child.waitForFinished(60000));
            const QByteArray output = child.readAllStandardOutput() + child.readAllStandardError();
            // A skipped test also exits with 0, so the exit code alone would hide a child that
            // checked nothing. The PASS line is required too, and the child's output becomes the
            // failure message.
            QVERIFY2(child.exitCode() == 0 &&
                         output.contains("PASS   : PortOpenFailureTest::accessDenied()"),
                     output.constData());
            return;
        }
        // Only what would help is advised: the group where the group may open the device,
        // else its owner or a udev rule (crw------- root root).
        const struct
        {
            mode_t mode;
            // Mode 0 shuts out owner and group alike, so joining the group would not help. Mode
            // 0060 gives the group read and write. The user is still refused there: chmod succeeds
            // without root only for the file's owner, and an owner is judged by the owner bits
            // alone, which are zero.
            PortOpenFailure::Remedy remedy;
        } cases[] = {{0, PortOpenFailure::Remedy::OwnerOrUdevRule},
                     {0060, PortOpenFailure::Remedy::JoinGroup}};
        for (const auto& c : cases) {
            PtyPeer peer;
            if (!peer.start())
                QSKIP(qPrintable(QStringLiteral("no pseudo-terminal: ") + peer.error()));
            const QByteArray path = peer.slavePath().toLocal8Bit();
            QCOMPARE(::chmod(path.constData(), c.mode), 0);
            struct stat info
            {
            };
            // The owner and group are read from the device itself, as they depend on the system
            // and the user running the test.
            QCOMPARE(::stat(path.constData(), &info), 0);
            const group* owner = getgrgid(info.st_gid);
            QVERIFY(owner);
            const passwd* user = getpwuid(info.st_uid);
            QVERIFY(user);

            SerialPort port;
            port.setDeviceName(peer.slavePath());
            QVERIFY(!port.open());
            const PortOpenFailure& failure = port.openFailure();
            QCOMPARE(failure.cause, Cause::AccessDenied);
            QCOMPARE(failure.error, QSerialPort::PermissionError);
            QCOMPARE(failure.deviceGroup, QString::fromLocal8Bit(owner->gr_name));
            QCOMPARE(failure.deviceOwner, QString::fromLocal8Bit(user->pw_name));
            QCOMPARE(failure.remedy, c.remedy);
            QCOMPARE(failure.systemText, QStringLiteral("Permission denied"));
        }
#endif
    }
};

// The guiless main creates a QCoreApplication, which applicationFilePath() needs, and takes
// function names from the command line, which the child run relies on.
QTEST_GUILESS_MAIN(PortOpenFailureTest)
#include "port_open_failure_test.moc"
