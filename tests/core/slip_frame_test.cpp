// The boot-loader takes each block as one SLIP frame: END (0xC0) and ESC (0xDB) inside
// the block are escaped, the frame ends with one END and nothing precedes it.
#include "core/slip.h"

#include <QtTest>

class SlipFrameTest : public QObject
{
    Q_OBJECT
private slots:
    void frame_data()
    {
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<QByteArray>("frame");
        QTest::newRow("empty block") << QByteArray() << QByteArray("\xC0");
        QTest::newRow("plain bytes")
            << QByteArray("PROG\x00\x7F", 6) << QByteArray("PROG\x00\x7F\xC0", 7);
        QTest::newRow("end inside")
            << QByteArray("\x01\xC0\x02") << QByteArray("\x01\xDB\xDC\x02\xC0");
        QTest::newRow("esc inside")
            << QByteArray("\x01\xDB\x02") << QByteArray("\x01\xDB\xDD\x02\xC0");
        // Escape pairs in the block must themselves be escaped, not passed through.
        QTest::newRow("esc-end pair in the data")
            << QByteArray("\xDB\xDC") << QByteArray("\xDB\xDD\xDC\xC0");
        QTest::newRow("end first and last")
            << QByteArray("\xC0\x55\xC0") << QByteArray("\xDB\xDC\x55\xDB\xDC\xC0");
        QTest::newRow("neighbours of END and ESC")
            << QByteArray("\xBF\xC1\xDA\xDC\xDD") << QByteArray("\xBF\xC1\xDA\xDC\xDD\xC0");
    }
    void frame()
    {
        QFETCH(QByteArray, block);
        QFETCH(QByteArray, frame);
        const std::string out =
            vantrel::slipFrame(std::string_view(block.constData(), block.size()));
        QCOMPARE(QByteArray::fromStdString(out), frame);
    }

    // A block made of END and ESC doubles: the frame never exceeds 2 × 262 + 1 bytes, and
    // the frame grows by exactly one byte for each of them.
    void growth_data()
    {
        QTest::addColumn<int>("escaped");
        QTest::newRow("none") << 0;
        QTest::newRow("one") << 1;
        QTest::newRow("half") << 131;
        QTest::newRow("all") << 262;
    }
    void growth()
    {
        QFETCH(int, escaped);
        QByteArray block(262, 'A');
        for (int i = 0; i < escaped; ++i)
            block[i] = (i % 2) ? char(0xDB) : char(0xC0);
        const std::string out =
            vantrel::slipFrame(std::string_view(block.constData(), block.size()));
        QCOMPARE(int(out.size()), 262 + escaped + 1);
        QVERIFY(out.size() <= 525);
        QCOMPARE(out.find('\xC0'), out.size() - 1);
    }

    // Reading a frame back: exactly the frames written above give their block; a frame
    // that is cut, carries a stray END or an ESC pair of no meaning gives none.
    void unframe_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QByteArray>("block");
        QTest::newRow("END alone") << QByteArray("\xC0") << true << QByteArray();
        QTest::newRow("plain bytes")
            << QByteArray("PROG\x00\x7F\xC0", 7) << true << QByteArray("PROG\x00\x7F", 6);
        QTest::newRow("both escapes")
            << QByteArray("\x01\xDB\xDC\xDB\xDD\x02\xC0") << true << QByteArray("\x01\xC0\xDB\x02");
        QTest::newRow("escaped ESC then ESC_END byte")
            << QByteArray("\xDB\xDD\xDC\xC0") << true << QByteArray("\xDB\xDC");
        QTest::newRow("empty") << QByteArray() << false << QByteArray();
        QTest::newRow("no END") << QByteArray("AB") << false << QByteArray();
        QTest::newRow("cut after ESC") << QByteArray("A\xDB\xC0") << false << QByteArray();
        QTest::newRow("ESC of no meaning") << QByteArray("A\xDB\x41\xC0") << false << QByteArray();
        QTest::newRow("END inside") << QByteArray("A\xC0"
                                                  "B\xC0")
                                    << false << QByteArray();
        QTest::newRow("two ENDs") << QByteArray("A\xC0\xC0") << false << QByteArray();
    }
    void unframe()
    {
        QFETCH(QByteArray, frame);
        QFETCH(bool, accepted);
        QFETCH(QByteArray, block);
        const auto out = vantrel::slipUnframe(std::string_view(frame.constData(), frame.size()));
        QCOMPARE(out.has_value(), accepted);
        if (out)
            QCOMPARE(QByteArray::fromStdString(*out), block);
    }
};

QTEST_APPLESS_MAIN(SlipFrameTest)
#include "slip_frame_test.moc"
