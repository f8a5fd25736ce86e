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
        QTest::newRow("plain bytes") << QByteArray("PROG\x00\x7F", 6) << QByteArray("PROG\x00\x7F\xC0", 7);
        QTest::newRow("end inside") << QByteArray("\x01\xC0\x02") << QByteArray("\x01\xDB\xDC\x02\xC0");
        QTest::newRow("esc inside") << QByteArray("\x01\xDB\x02") << QByteArray("\x01\xDB\xDD\x02\xC0");
        // Escape pairs in the block must themselves be escaped, not passed through.
        QTest::newRow("esc-end pair in the data") << QByteArray("\xDB\xDC") << QByteArray("\xDB\xDD\xDC\xC0");
        QTest::newRow("end first and last") << QByteArray("\xC0\x55\xC0") << QByteArray("\xDB\xDC\x55\xDB\xDC\xC0");
        QTest::newRow("neighbours of END and ESC") << QByteArray("\xBF\xC1\xDA\xDC\xDD")
                                                    << QByteArray("\xBF\xC1\xDA\xDC\xDD\xC0");
    }
    void frame()
    {
        QFETCH(QByteArray, block);
        QFETCH(QByteArray, frame);
        const std::string out = vantrel::slipFrame(std::string_view(block.constData(), block.size()));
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
        const std::string out = vantrel::slipFrame(std::string_view(block.constData(), block.size()));
        QCOMPARE(int(out.size()), 262 + escaped + 1);
        QVERIFY(out.size() <= 525);
        QCOMPARE(out.find('\xC0'), out.size() - 1);
    }
};

QTEST_APPLESS_MAIN(SlipFrameTest)
#include "slip_frame_test.moc"
