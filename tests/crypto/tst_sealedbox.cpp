// SealedBox::seal against libsodium's crypto_box_seal_open: every box must
// open with the recipient's key pair and give back the exact message.

#include "crypto/platformcrypto.h"
#include "crypto/sealedbox.h"
#include "model/error.h"

#include "cryptotesthelpers.h"

#include <QTest>

#include <sodium.h>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

using namespace talvora;
using talvora::test::hex;
using talvora::test::pattern;
using talvora::test::toHex;
using Bytes = std::vector<std::uint8_t>;

Q_DECLARE_METATYPE(Bytes)

namespace {

struct Recipient
{
    std::array<std::uint8_t, crypto_box_PUBLICKEYBYTES> publicKey{};
    std::array<std::uint8_t, crypto_box_SECRETKEYBYTES> secretKey{};

    Recipient() { crypto_box_keypair(publicKey.data(), secretKey.data()); }

    [[nodiscard]] bool open(const Bytes &box, Bytes &message) const
    {
        if (box.size() < crypto_box_SEALBYTES)
            return false;
        message.assign(box.size() - crypto_box_SEALBYTES, 0);
        return crypto_box_seal_open(message.data(), box.data(), box.size(), publicKey.data(), secretKey.data()) == 0;
    }
};

} // namespace

class TestSealedBox : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(sodium_init() >= 0); }

    void opensWithLibsodium_data()
    {
        QTest::addColumn<int>("length");
        // Poly1305 block edges, the 32 bytes of the one-time key in Salsa20
        // block 0, later 64-byte blocks, and a large value.
        for (int length : {0, 1, 15, 16, 17, 31, 32, 33, 63, 64, 65, 1000, 48 * 1024})
            QTest::addRow("%d", length) << length;
    }

    void opensWithLibsodium()
    {
        QFETCH(int, length);
        const Recipient recipient;
        const Bytes message = pattern(std::size_t(length), std::uint8_t(length));

        const Bytes box = SealedBox::seal(message, recipient.publicKey);
        QCOMPARE(box.size(), message.size() + 48);

        Bytes opened;
        QVERIFY(recipient.open(box, opened));
        QVERIFY(opened == message);

        // Any flipped byte (key, tag or ciphertext) makes the box unopenable.
        for (std::size_t at : {std::size_t(0), std::size_t(32), box.size() - 1}) {
            Bytes tampered = box;
            tampered[at] ^= 0x01;
            QVERIFY(!recipient.open(tampered, opened));
        }
    }

    void sealsDifferEachTime()
    {
        const Recipient recipient;
        const Bytes message = pattern(40, 2);
        const Bytes first = SealedBox::seal(message, recipient.publicKey);
        const Bytes second = SealedBox::seal(message, recipient.publicKey);
        QVERIFY(first != second);
        // A fresh ephemeral key each time, not only a different tail.
        QVERIFY(!std::equal(first.begin(), first.begin() + 32, second.begin()));

        Bytes opened;
        QVERIFY(recipient.open(first, opened));
        QVERIFY(opened == message);
        QVERIFY(recipient.open(second, opened));
        QVERIFY(opened == message);
    }

    void rejectsKeyLength_data()
    {
        QTest::addColumn<int>("keyLength");
        QTest::newRow("empty") << 0;
        QTest::newRow("31") << 31;
        QTest::newRow("33") << 33;
        QTest::newRow("64") << 64;
    }

    void rejectsKeyLength()
    {
        QFETCH(int, keyLength);
        const Bytes key = pattern(std::size_t(keyLength), 5);
        const std::uint64_t drawsBefore = x25519::randomDrawCount();
        try {
            (void)SealedBox::seal(pattern(10), key);
            QFAIL("seal accepted a key of the wrong length");
        } catch (const SealedBoxError &error) {
            QCOMPARE(error.code(), SealedBoxError::Code::invalidPublicKey);
            QCOMPARE(describeError(error), QStringLiteral("La clave pública del repositorio no es válida."));
        }
        QCOMPARE(x25519::randomDrawCount(), drawsBefore);
    }

    // The counter above only proves something if a real seal moves it.
    void drawsOneEphemeralKeyPerSeal()
    {
        const Recipient recipient;
        const std::uint64_t drawsBefore = x25519::randomDrawCount();
        (void)SealedBox::seal(pattern(10), recipient.publicKey);
        QCOMPARE(x25519::randomDrawCount(), drawsBefore + 1);
    }

    void refusesLowOrderKey_data()
    {
        QTest::addColumn<Bytes>("key");
        QTest::newRow("zero") << Bytes(32, 0);
        QTest::newRow("one") << hex("0100000000000000000000000000000000000000000000000000000000000000");
        QTest::newRow("order 8 a") << hex("e0eb7a7c3b41b8ae1656e3faf19fc46ada098deb9c32b1fd866205165f49b800");
        QTest::newRow("order 8 b") << hex("5f9c95bca3508c24b1d0b1559c83ef5b04445cc4581c8e86d8224eddd09f1157");
    }

    void refusesLowOrderKey()
    {
        QFETCH(Bytes, key);
        try {
            (void)SealedBox::seal(pattern(10), key);
            QFAIL("seal accepted a key of small order");
        } catch (const KeyAgreementError &error) {
            QCOMPARE(describeError(error),
                     QStringLiteral("La clave pública del repositorio fue rechazada en el acuerdo de claves X25519."));
        }
    }

    // Several repositories are sealed for at once during an apply run.
    void sealsConcurrently()
    {
        const Recipient recipient;
        std::atomic<int> failures{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < 25; ++i) {
                    const Bytes message = pattern(std::size_t(20 + i), std::uint8_t(t * 31 + i));
                    Bytes opened;
                    if (!recipient.open(SealedBox::seal(message, recipient.publicKey), opened) || opened != message)
                        ++failures;
                }
            });
        }
        for (auto &thread : threads)
            thread.join();
        QCOMPARE(failures.load(), 0);
    }
};

QTEST_APPLESS_MAIN(TestSealedBox)

#include "tst_sealedbox.moc"
