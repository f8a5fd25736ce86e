// The line a front end listens on, against a real pseudo-terminal: the port name of a
// port-list text, opens that fail, and what arrives handed out whole but not hoarded.
#include "link/listening_line.h"

#include "support/pty_peer.h"

#include <QSignalSpy>
#include <QtTest>

using vantrel::ListeningLine;
using namespace std::chrono_literals;

// Opens ListeningLine objects on bad names and on a pseudo-terminal, and checks what they report
// and hand out. The open is a coroutine: QCoro::waitFor runs an event loop until it finishes, so
// timers and arrivals are still served while a test waits. Each test builds its own line and,
// where it needs one, its own peer, so nothing carries over. Slots ending in _data supply the rows
// for the slot of the same name.
class ListeningLineTest : public QObject
{
    Q_OBJECT
private slots:
    void portNameFromListText_data()
    {
        QTest::addColumn<QString>("listText");
        QTest::addColumn<QString>("portName");
        QTest::newRow("bare name") << "COM3"
                                   << "COM3";
        QTest::newRow("two digits and a remark") << "COM12 reader at the gate"
                                                 << "COM12";
        // The name ends at the first blank, so a blank in front leaves an empty name and not COM3.
        QTest::newRow("leading blank") << " COM3"
                                       << "";
        QTest::newRow("path with a remark") << "/dev/ttyUSB0 (USB)"
                                            << "/dev/ttyUSB0";
        QTest::newRow("a tab is no blank") << "COM4\tx"
                                           << "COM4\tx";
        QTest::newRow("empty") << ""
                               << "";
    }
    void portNameFromListText()
    {
        QFETCH(QString, listText);
        QFETCH(QString, portName);
        QCOMPARE(ListeningLine::portNameFromListText(listText), portName);
    }

    void openFailuresNameThePort_data()
    {
        QTest::addColumn<QString>("listText");
        QTest::addColumn<QString>("deviceName");
        QTest::newRow("missing path") << "/dev/vantrel-no-such-port"
                                      << "/dev/vantrel-no-such-port";
        QTest::newRow("missing bare name, remark cut") << "COM99 old reader"
                                                       << "COM99";
        QTest::newRow("leading blank") << " COM3"
                                       << "";
        QTest::newRow("a file, no serial device") << "/etc/hostname"
                                                  << "/etc/hostname";
    }
    void openFailuresNameThePort()
    {
        QFETCH(QString, listText);
        QFETCH(QString, deviceName);
        ListeningLine line;
        // The text is cut before the open: "COM99 old reader" goes in as COM99, and the line must
        // still give that name after failing.
        QVERIFY(!QCoro::waitFor(line.open(ListeningLine::portNameFromListText(listText))));
        QVERIFY(!line.isOpen());
        QCOMPARE(line.deviceName(), deviceName);
    }

    // What sat in the line before the open is discarded; what comes after is handed out,
    // every byte, while only a short tail of it is kept.
    void arrivalsAreHandedOutNotHoarded()
    {
        PtyPeer peer;
        if (!peer.start())
            QSKIP(qPrintable(QStringLiteral("no pseudo-terminal: ") + peer.error()));
        // Sent before the line is opened; if the open did not discard these bytes, they would
        // stand at the front of `shown`.
        peer.send("stale card line\r\n");
        ListeningLine line;
        // Attached before the open, so that stale bytes handed out during it would be caught too.
        QSignalSpy idle(&line, &ListeningLine::idleBytesArrived);
        QVERIFY(QCoro::waitFor(line.open(peer.slavePath())));
        // 57 characters and a line break make 59 bytes, so 2000 cards are 118000 bytes.
        const QByteArray card = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF012345678\r\n";
        for (int i = 0; i < 2000; ++i)
            peer.send(card);
        QByteArray shown;
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                     // The condition runs again at each try; taking every signal
                                     // out once read keeps its bytes from being added twice.
                                     for (; !idle.isEmpty(); idle.removeFirst())
                                         shown += idle.first().at(0).toByteArray();
                                     // At least, not exactly: surplus bytes end the wait and then
                                     // fail the comparison below, without sitting out the 10
                                     // seconds.
                                     return shown.size() >= card.size() * 2000;
                                 }()),
                                 10000);
        QCOMPARE(shown, card.repeated(2000));
        QVERIFY2(line.received().size() <= 8192,
                 qPrintable(QString::number(line.received().size())));
        QVERIFY(QByteArray::fromStdString(line.received()).endsWith(card));
    }

    // A stop during the open's settling pauses ends it at once, as stopped.
    void stopEndsTheOpen()
    {
        PtyPeer peer;
        if (!peer.start())
            QSKIP(qPrintable(QStringLiteral("no pseudo-terminal: ") + peer.error()));
        ListeningLine line;
        // Fires inside waitFor's event loop, 20 ms into an open given 5000 ms.
        QTimer::singleShot(20ms, &line, [&line] { line.stop(); });
        QVERIFY(!QCoro::waitFor(line.open(peer.slavePath(), 5000ms)));
        // A false result alone would not tell a stop from a port that could not be opened.
        QCOMPARE(int(line.openFailure().cause), int(vantrel::PortOpenFailure::Cause::Stopped));
        QVERIFY(!line.isOpen());
    }
};

QTEST_GUILESS_MAIN(ListeningLineTest)
#include "listening_line_test.moc"
