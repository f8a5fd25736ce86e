// How a ROM file is cut into boot-loader blocks: which bytes of the file go out, in
// which blocks, which of them the boot-loader answers, and which files are refused.
#include "core/rom_file.h"

#include <QtTest>

using vantrel::RomProblem;

namespace {

constexpr int kBlock = 262;

// `junk` bytes that must never be read, the payload, then the count N = payload + 4.
QByteArray romFile(int junk, int payload, quint32 countOverride = 0, bool overrideCount = false)
{
    QByteArray f;
    for (int i = 0; i < junk; ++i)
        f += char(0xEE);
    for (int i = 0; i < payload; ++i)
        f += char((i * 7 + 3) % 233); // holds 0xC0 and 0xDB, never the junk byte
    const quint32 n = overrideCount ? countOverride : quint32(payload + 4);
    for (int i = 0; i < 4; ++i)
        f += char((n >> (8 * i)) & 0xFF);
    return f;
}

std::string_view view(const QByteArray& b)
{
    return {b.constData(), std::size_t(b.size())};
}

} // namespace

class RomLayoutTest : public QObject
{
    Q_OBJECT
private slots:
    void blocks_data()
    {
        QTest::addColumn<int>("junk");
        QTest::addColumn<int>("payload");
        QTest::addColumn<int>("ackedBlocks");
        // Length of the trailing unacknowledged block, 0 when there is none.
        QTest::addColumn<int>("tailLength");
        QTest::addColumn<int>("progressMax");

        QTest::newRow("one whole block") << 0 << kBlock << 1 << 0 << 0;
        QTest::newRow("three whole blocks") << 0 << 3 * kBlock << 3 << 0 << 2;
        QTest::newRow("whole blocks behind junk") << 500 << 2 * kBlock << 2 << 0 << 1;
        QTest::newRow("k blocks + 10") << 0 << 2 * kBlock + 10 << 2 << 14 << 1;
        QTest::newRow("k blocks + 10 behind junk") << 37 << 4 * kBlock + 10 << 4 << 14 << 3;
        QTest::newRow("remainder 258 takes the whole count") << 0 << kBlock + 258 << 1 << 262 << 0;
        QTest::newRow("remainder 259 takes 3 count bytes") << 0 << kBlock + 259 << 1 << 262 << 0;
        QTest::newRow("remainder 261 takes 1 count byte") << 0 << kBlock + 261 << 1 << 262 << 0;
        // Shorter than one block: sent as one acknowledged short block.
        QTest::newRow("one byte payload") << 0 << 1 << 1 << 0 << 0;
        QTest::newRow("261 byte payload") << 9 << 261 << 1 << 0 << 0;
    }
    void blocks()
    {
        QFETCH(int, junk);
        QFETCH(int, payload);
        QFETCH(int, ackedBlocks);
        QFETCH(int, tailLength);
        QFETCH(int, progressMax);

        const QByteArray file = romFile(junk, payload);
        const auto check = vantrel::planRomImage(view(file));
        QVERIFY(check.ok());
        const auto& layout = check.layout;
        QCOMPARE(layout.progressMaximum(), progressMax);
        QCOMPARE(int(layout.blockCount()), ackedBlocks + (tailLength ? 1 : 0));

        QByteArray sent;
        for (std::size_t i = 0; i < layout.blockCount(); ++i) {
            const auto b = layout.block(i);
            QCOMPARE(b.number, int(i));
            // Nothing in front of the last N bytes is read.
            QVERIFY2(b.offset >= quint64(junk), "block reads in front of the payload");
            QCOMPARE(b.acknowledged, int(i) < ackedBlocks);
            const std::string bytes = vantrel::blockBytes(view(file), b);
            QCOMPARE(int(bytes.size()), int(b.length));
            if (int(i) < ackedBlocks && !(payload < kBlock))
                QCOMPARE(int(bytes.size()), kBlock);
            if (tailLength && int(i) == ackedBlocks)
                QCOMPARE(int(bytes.size()), tailLength);
            sent += QByteArray::fromStdString(bytes);
        }
        QVERIFY(!sent.contains(char(0xEE)));

        // The payload goes out whole and in order; after it only the leading bytes of
        // the count field, as many as the last read of 262 bytes reaches.
        const QByteArray payloadBytes = file.mid(junk, payload);
        const QByteArray countBytes = file.right(4);
        const int remainder = payload % kBlock;
        const int countSent = remainder == 0 ? 0 : std::min(4, kBlock - remainder);
        QCOMPARE(sent, payloadBytes + countBytes.left(countSent));
    }

    void refused_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("problem");
        QTest::newRow("empty file") << QByteArray() << int(RomProblem::TooShort);
        QTest::newRow("three bytes") << QByteArray("\x08\x00\x00", 3) << int(RomProblem::TooShort);
        QTest::newRow("count 0") << romFile(0, 20, 0, true) << int(RomProblem::CountTooSmall);
        QTest::newRow("count 3") << romFile(0, 20, 3, true) << int(RomProblem::CountTooSmall);
        QTest::newRow("count one beyond the file")
            << romFile(0, 20, 25, true) << int(RomProblem::CountBeyondFile);
        QTest::newRow("count huge")
            << romFile(0, 20, 0xFFFFFFFFu, true) << int(RomProblem::CountBeyondFile);
        QTest::newRow("count only, no payload") << romFile(0, 0) << int(RomProblem::EmptyPayload);
        QTest::newRow("count 4 behind junk") << romFile(10, 0) << int(RomProblem::EmptyPayload);
        QTest::newRow("one byte over 16 MiB, count sound")
            << QByteArray(16 * 1024 * 1024 - 3, 'x') + QByteArray("\x08\x00\x00\x00", 4)
            << int(RomProblem::TooLarge);
    }
    void refused()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, problem);
        const auto check = vantrel::planRomImage(view(file));
        QCOMPARE(int(check.problem), problem);
        QVERIFY(!check.ok());
    }

    // The count is read little-endian from the last four bytes, whatever precedes them.
    void countFromTail_data()
    {
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<quint64>("fileSize");
        QTest::addColumn<quint32>("count");
        QTest::newRow("bytes spread over all four")
            << QByteArray("\x04\x03\x02\x01", 4) << quint64(0x01020304) << quint32(0x01020304);
        QTest::newRow("longer tail, last four count")
            << QByteArray("\xFF\xFF\x0A\x01\x00\x00", 6) << quint64(1000) << quint32(266);
        QTest::newRow("count equals the file size")
            << QByteArray("\x10\x00\x00\x00", 4) << quint64(16) << quint32(16);
    }
    void countFromTail()
    {
        QFETCH(QByteArray, tail);
        QFETCH(quint64, fileSize);
        QFETCH(quint32, count);
        const auto check = vantrel::planRom(fileSize, view(tail));
        QVERIFY(check.ok());
        QCOMPARE(check.layout.count, count);
        QCOMPARE(check.layout.payloadOffset, fileSize - count);
    }
};

QTEST_APPLESS_MAIN(RomLayoutTest)
#include "rom_layout_test.moc"
