// BLAKE2b, Salsa20/HSalsa20, Poly1305 and XSalsa20-Poly1305 against the
// published vectors of their own papers and RFCs, plus a cross-check with
// libsodium's independent implementations at the block boundaries.

#include "crypto/blake2b.h"
#include "crypto/platformcrypto.h"
#include "crypto/poly1305.h"
#include "crypto/salsa20.h"
#include "crypto/secretbox.h"

#include "cryptotesthelpers.h"

#include <QTest>

#include <sodium.h>

#include <array>
#include <stdexcept>
#include <vector>

using namespace talvora;
using talvora::test::hex;
using talvora::test::pattern;
using talvora::test::text;
using talvora::test::toHex;
using Bytes = std::vector<std::uint8_t>;

Q_DECLARE_METATYPE(Bytes)

namespace {

template<std::size_t N>
std::span<const std::uint8_t, N> fixed(const Bytes &bytes)
{
    Q_ASSERT(bytes.size() == N);
    return std::span<const std::uint8_t, N>(bytes.data(), N);
}

// The Salsa20 paper's examples are written in decimal bytes.
const Bytes SpecIn1 = {211, 159, 13,  115, 76, 55,  82,  183, 3,   117, 222, 37,  191, 187, 234, 136,
                       49,  237, 179, 48,  1,  106, 178, 219, 175, 199, 166, 48,  86,  16,  179, 207,
                       31,  240, 32,  63,  15, 83,  93,  161, 116, 147, 48,  113, 238, 55,  204, 36,
                       79,  201, 235, 79,  3,  81,  156, 47,  203, 26,  244, 243, 88,  118, 104, 54};
const Bytes SpecOut1 = {109, 42,  178, 168, 156, 240, 248, 238, 168, 196, 190, 203, 26,  110, 170, 154,
                        29,  29,  150, 26,  150, 30,  235, 249, 190, 163, 251, 48,  69,  144, 51,  57,
                        118, 40,  152, 157, 180, 57,  27,  94,  107, 42,  236, 35,  27,  111, 114, 114,
                        219, 236, 232, 135, 111, 155, 110, 18,  24,  232, 95,  158, 179, 19,  48,  202};
const Bytes SpecIn2 = {88,  118, 104, 54,  79,  201, 235, 79,  3,  81,  156, 47,  203, 26,  244, 243,
                       191, 187, 234, 136, 211, 159, 13,  115, 76, 55,  82,  183, 3,   117, 222, 37,
                       86,  16,  179, 207, 49,  237, 179, 48,  1,  106, 178, 219, 175, 199, 166, 48,
                       238, 55,  204, 36,  31,  240, 32,  63,  15, 83,  93,  161, 116, 147, 48,  113};
const Bytes SpecOut2 = {179, 19,  48,  202, 219, 236, 232, 135, 111, 155, 110, 18,  24,  232, 95,  158,
                        26,  110, 170, 154, 109, 42,  178, 168, 156, 240, 248, 238, 168, 196, 190, 203,
                        69,  144, 51,  57,  29,  29,  150, 26,  150, 30,  235, 249, 190, 163, 251, 48,
                        27,  111, 114, 114, 118, 40,  152, 157, 180, 57,  27,  94,  107, 42,  236, 35};
const Bytes SpecIn3 = {6,   124, 83,  146, 38,  191, 9,  50,  4,   161, 47,  222, 122, 182, 223, 185,
                       75,  27,  0,   216, 16,  122, 7,  89,  162, 104, 101, 147, 213, 21,  54,  95,
                       225, 253, 139, 176, 105, 132, 23, 116, 76,  41,  176, 207, 221, 34,  157, 108,
                       94,  94,  99,  52,  90,  117, 91, 220, 146, 190, 239, 143, 196, 176, 130, 186};
const Bytes SpecOut3Million = {8,   18,  38,  199, 119, 76,  215, 67,  173, 127, 144, 162, 103, 212, 176, 217,
                               192, 19,  233, 33,  159, 197, 154, 160, 128, 243, 219, 65,  171, 136, 135, 225,
                               123, 11,  68,  86,  237, 82,  20,  155, 133, 189, 9,   83,  167, 116, 194, 78,
                               122, 127, 195, 185, 185, 204, 188, 90,  245, 9,   183, 248, 226, 85,  245, 104};
const Bytes SpecExpansionOut = {69,  37,  68,  39,  41,  15,  107, 193, 255, 139, 122, 6,   170, 233, 217, 98,
                                89,  144, 182, 106, 21,  51,  200, 65,  239, 49,  222, 34,  215, 114, 40,  126,
                                104, 197, 7,   225, 197, 153, 31,  2,   102, 78,  76,  176, 84,  245, 246, 184,
                                177, 160, 133, 130, 6,   72,  149, 119, 192, 195, 132, 236, 234, 103, 246, 74};

// The worked example of the XSalsa20 paper and of "Cryptography in NaCl"
// (its X25519 part is RFC 7748 section 6.1).
const char *AliceSecret = "77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a";
const char *BobPublic = "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f";
const char *NaclShared = "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742";
const char *NaclFirstKey = "1b27556473e985d462cd51197a9a46c76009549eac6474f206c4ee0844f68389";
const char *NaclNonce = "69696ee955b62b73cd62bda875fc73d68219e0036b7a0b37";
const char *NaclSecondKey = "dc908dda0b9344a953629b733820778880f3ceb421bb61b91cbd4c3e66256ce4";
const char *NaclMessage = "be075fc53c81f2d5cf141316ebeb0c7b5228c52a4c62cbd44b66849b64244ffc"
                          "e5ecbaaf33bd751a1ac728d45e6c61296cdc3c01233561f41db66cce314adb31"
                          "0e3be8250c46f06dceea3a7fa1348057e2f6556ad6b1318a024a838f21af1fde"
                          "048977eb48f59ffd4924ca1c60902e52f0a089bc76897040e082f93776384864"
                          "5e0705";
const char *NaclTag = "f3ffc7703f9400e52a7dfb4b3d3305d9";
const char *NaclCiphertext = "8e993b9f48681273c29650ba32fc76ce48332ea7164d96a4476fb8c531a1186a"
                             "c0dfc17c98dce87b4da7f011ec48c97271d2c20f9b928fe2270d6fb863d51738"
                             "b48eeee314a7cc8ab932164548e526ae90224368517acfeabd6bb3732bc0e9da"
                             "99832b61ca01b6de56244a9e88d5f9b37973f622a43d14a6599b1f654cb45a74"
                             "e355a5";

} // namespace

class TestCryptoPrimitives : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(sodium_init() >= 0); }

    void blake2bPublishedVectors_data()
    {
        QTest::addColumn<Bytes>("message");
        QTest::addColumn<QByteArray>("digest");
        // RFC 7693 appendix A.
        QTest::newRow("abc") << text("abc")
                             << QByteArray("ba80a53f981c4d0d6a2797b69f12f6e94c212f14685ac4b74b12bb6fdbffa2d1"
                                           "7d87c5392aab792dc252d5de4533cc9518d38aa8dbf1925ab92386edd4009923");
        QTest::newRow("empty") << Bytes{}
                               << QByteArray("786a02f742015903c6c6fd852552d272912f4740e15847618a86e217f71f5419"
                                             "d25e1031afee585313896444934eb04b903a685b1448b755d56f701afe9be2ce");
        QTest::newRow("fox") << text("The quick brown fox jumps over the lazy dog")
                             << QByteArray("a8add4bdddfd93e4877d2746e62817b116364a1fa7bc148d95090bc7333b3673"
                                           "f82401cf7aa2e4cb1ecd90296e3f14cb5413f8ed77be73045b13914cdcd6a918");
    }

    void blake2bPublishedVectors()
    {
        QFETCH(Bytes, message);
        QFETCH(QByteArray, digest);
        std::array<std::uint8_t, 64> out{};
        blake2b(out, message);
        QCOMPARE(toHex(out), digest);
    }

    // Every digest length against libsodium's crypto_generichash, with message
    // lengths around the 128-byte block (the last-block and counter rules).
    void blake2bMatchesLibsodium_data()
    {
        QTest::addColumn<int>("length");
        for (int length : {0, 1, 63, 64, 127, 128, 129, 255, 256, 257, 1000, 65536})
            QTest::addRow("%d", length) << length;
    }

    void blake2bMatchesLibsodium()
    {
        QFETCH(int, length);
        const Bytes message = pattern(std::size_t(length), 3);
        for (std::size_t outLength = 1; outLength <= 64; ++outLength) {
            Bytes ours(outLength), theirs(outLength);
            blake2b(ours, message);
            QCOMPARE(crypto_generichash(theirs.data(), outLength, message.data(), message.size(), nullptr, 0), 0);
            QVERIFY2(ours == theirs, qPrintable(QStringLiteral("digest length %1").arg(outLength)));
        }
    }

    void blake2bRejectsDigestLength()
    {
        Bytes none, tooLong(65);
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, blake2b(none, text("abc")));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, blake2b(tooLong, text("abc")));
    }

    void salsa20CoreSpecification_data()
    {
        QTest::addColumn<Bytes>("input");
        QTest::addColumn<Bytes>("output");
        QTest::newRow("zero") << Bytes(64, 0) << Bytes(64, 0);
        QTest::newRow("example 1") << SpecIn1 << SpecOut1;
        QTest::newRow("example 2") << SpecIn2 << SpecOut2;
    }

    void salsa20CoreSpecification()
    {
        QFETCH(Bytes, input);
        QFETCH(Bytes, output);
        std::array<std::uint8_t, 64> out{};
        salsa20Core(out, fixed<64>(input));
        QCOMPARE(toHex(out), toHex(output));
    }

    // The paper's example of the core applied a million times.
    void salsa20CoreMillionIterations()
    {
        std::array<std::uint8_t, 64> a{}, b{};
        std::copy(SpecIn3.begin(), SpecIn3.end(), a.begin());
        for (int i = 0; i < 1000000; i += 2) {
            salsa20Core(b, a);
            salsa20Core(a, b);
        }
        QCOMPARE(toHex(a), toHex(SpecOut3Million));
    }

    // The paper's expansion example: k = (1..16, 201..216), n = (101..116)
    // where bytes 109..116 are the little-endian block counter.
    void salsa20ExpansionSpecification()
    {
        Bytes key, nonce;
        for (int i = 1; i <= 16; ++i)
            key.push_back(std::uint8_t(i));
        for (int i = 201; i <= 216; ++i)
            key.push_back(std::uint8_t(i));
        for (int i = 101; i <= 108; ++i)
            nonce.push_back(std::uint8_t(i));
        std::uint64_t counter = 0;
        for (int i = 7; i >= 0; --i)
            counter = counter << 8 | std::uint64_t(109 + i);

        Bytes block(64, 0);
        salsa20Xor(block, fixed<32>(key), fixed<8>(nonce), counter);
        QCOMPARE(toHex(block), toHex(SpecExpansionOut));

        // XOR, not overwrite: the keystream applied twice gives the data back.
        const Bytes data = pattern(64, 9);
        Bytes twice = data;
        salsa20Xor(twice, fixed<32>(key), fixed<8>(nonce), counter);
        salsa20Xor(twice, fixed<32>(key), fixed<8>(nonce), counter);
        QVERIFY(twice == data);
    }

    void hsalsa20XSalsa20Paper()
    {
        const Bytes shared = hex(NaclShared);
        const Bytes nonce = hex(NaclNonce);
        std::array<std::uint8_t, 32> first{}, second{};
        const std::array<std::uint8_t, 16> zero{};
        hsalsa20(first, fixed<32>(shared), zero);
        QCOMPARE(toHex(first), QByteArray(NaclFirstKey));
        hsalsa20(second, first, std::span<const std::uint8_t, 16>(nonce.data(), 16));
        QCOMPARE(toHex(second), QByteArray(NaclSecondKey));
    }

    // XSalsa20 keystream of the paper's example: 4 MiB under the second key and
    // the last 8 nonce bytes, whose SHA-512 is the published value.
    void xsalsa20StreamXSalsa20Paper()
    {
        const Bytes key = hex(NaclSecondKey);
        const Bytes nonce = hex(NaclNonce);
        Bytes stream(std::size_t(4) << 20, 0);
        salsa20Xor(stream, fixed<32>(key), std::span<const std::uint8_t, 8>(nonce.data() + 16, 8));
        std::array<std::uint8_t, crypto_hash_sha512_BYTES> hash{};
        crypto_hash_sha512(hash.data(), stream.data(), stream.size());
        QCOMPARE(toHex(hash),
                 QByteArray("2bd8e7db6877539e4f2b295ee415cd378ae214aa3beb3e08e911a5bd4a25e6ac"
                            "16ca283c79c34c08c99f7bdb560111e8cac1ae65eea08ac384d7a591461ab6e3"));
    }

    // The block counter is 64 bits: crossing 2^32 must carry into word 9, in
    // whichever group of blocks (eight, four, single) the crossing falls.
    void salsa20CounterCarriesPast32Bits_data()
    {
        QTest::addColumn<quint64>("start");
        QTest::newRow("in eight-block group") << quint64(0xfffffffcULL);
        QTest::newRow("in four-block group") << quint64(0xfffffff6ULL);
        QTest::newRow("in single block") << quint64(0xfffffff4ULL);
        QTest::newRow("at the tail") << quint64(0xfffffff3ULL);
    }

    void salsa20CounterCarriesPast32Bits()
    {
        QFETCH(quint64, start);
        const Bytes key = pattern(32, 4);
        const Bytes nonce = pattern(8, 5);
        // 8 + 4 + 1 blocks and a 7-byte tail.
        Bytes ours(13 * 64 + 7, 0), theirs(ours.size(), 0);
        salsa20Xor(ours, fixed<32>(key), fixed<8>(nonce), start);
        QCOMPARE(crypto_stream_salsa20_xor_ic(theirs.data(), theirs.data(), theirs.size(), nonce.data(), start,
                                              key.data()),
                 0);
        QCOMPARE(toHex(ours), toHex(theirs));
    }

    void poly1305PublishedVectors_data()
    {
        QTest::addColumn<Bytes>("key");
        QTest::addColumn<Bytes>("message");
        QTest::addColumn<QByteArray>("tag");

        // RFC 8439 section 2.5.2.
        QTest::newRow("rfc8439 2.5.2") << hex("85d6be7857556d337f4452fe42d506a80103808afb0db2fd4abff6af4149f51b")
                                       << text("Cryptographic Forum Research Group")
                                       << QByteArray("a8061dc1305136c6c22b8baf0c0127a9");
        // RFC 8439 appendix A.3; #5 to #11 exercise the carries and the final reduction.
        QTest::newRow("A.3 #1") << Bytes(32, 0) << Bytes(64, 0) << QByteArray("00000000000000000000000000000000");
        QTest::newRow("A.3 #5") << hex("02000000000000000000000000000000"
                                       "00000000000000000000000000000000")
                                << hex("ffffffffffffffffffffffffffffffff")
                                << QByteArray("03000000000000000000000000000000");
        QTest::newRow("A.3 #6") << hex("02000000000000000000000000000000"
                                       "ffffffffffffffffffffffffffffffff")
                                << hex("02000000000000000000000000000000")
                                << QByteArray("03000000000000000000000000000000");
        QTest::newRow("A.3 #7") << hex("01000000000000000000000000000000"
                                       "00000000000000000000000000000000")
                                << hex("ffffffffffffffffffffffffffffffff"
                                       "f0ffffffffffffffffffffffffffffff"
                                       "11000000000000000000000000000000")
                                << QByteArray("05000000000000000000000000000000");
        QTest::newRow("A.3 #8") << hex("01000000000000000000000000000000"
                                       "00000000000000000000000000000000")
                                << hex("ffffffffffffffffffffffffffffffff"
                                       "fbfefefefefefefefefefefefefefefe"
                                       "01010101010101010101010101010101")
                                << QByteArray("00000000000000000000000000000000");
        QTest::newRow("A.3 #9") << hex("02000000000000000000000000000000"
                                       "00000000000000000000000000000000")
                                << hex("fdffffffffffffffffffffffffffffff")
                                << QByteArray("faffffffffffffffffffffffffffffff");
        QTest::newRow("A.3 #10") << hex("01000000000000000400000000000000"
                                        "00000000000000000000000000000000")
                                 << hex("e33594d7505e43b90000000000000000"
                                        "3394d7505e4379cd0100000000000000"
                                        "00000000000000000000000000000000"
                                        "01000000000000000000000000000000")
                                 << QByteArray("14000000000000005500000000000000");
        QTest::newRow("A.3 #11") << hex("01000000000000000400000000000000"
                                        "00000000000000000000000000000000")
                                 << hex("e33594d7505e43b90000000000000000"
                                        "3394d7505e4379cd0100000000000000"
                                        "00000000000000000000000000000000")
                                 << QByteArray("13000000000000000000000000000000");
        // r = 1 makes the tag the block sum mod p: 4 * (2^129 - 1) mod (2^130 - 5)
        // = 6. The third block's reduction carries through every limb into the
        // top one, which the fourth block must see.
        QTest::newRow("carry through all limbs") << hex("01000000000000000000000000000000"
                                                        "00000000000000000000000000000000")
                                                 << Bytes(64, 0xff) << QByteArray("06000000000000000000000000000000");
        // NaCl's onetimeauth example (the tag of the XSalsa20 paper's box).
        QTest::newRow("nacl") << hex("eea6a7251c1e72916d11c2cb214d3c252539121d8e234e652d651fa4c8cff880")
                              << hex(NaclCiphertext) << QByteArray(NaclTag);
    }

    void poly1305PublishedVectors()
    {
        QFETCH(Bytes, key);
        QFETCH(Bytes, message);
        QFETCH(QByteArray, tag);
        std::array<std::uint8_t, 16> out{};
        poly1305(out, message, fixed<32>(key));
        QCOMPARE(toHex(out), tag);
    }

    // Every message length 0..200 against crypto_onetimeauth_poly1305: partial
    // blocks of each size and the empty message.
    void poly1305MatchesLibsodium()
    {
        const Bytes key = pattern(32, 6);
        const Bytes message = pattern(200, 7);
        for (std::size_t length = 0; length <= message.size(); ++length) {
            std::array<std::uint8_t, 16> ours{}, theirs{};
            poly1305(ours, std::span(message).first(length), fixed<32>(key));
            crypto_onetimeauth_poly1305(theirs.data(), message.data(), length, key.data());
            QVERIFY2(ours == theirs, qPrintable(QStringLiteral("length %1").arg(length)));
        }
    }

    // The box of the XSalsa20 paper and "Cryptography in NaCl".
    void secretboxNaclExample()
    {
        const Bytes key = hex(NaclFirstKey);
        const Bytes nonce = hex(NaclNonce);
        Bytes data = hex(NaclMessage);
        QCOMPARE(data.size(), std::size_t(131));
        std::array<std::uint8_t, 16> tag{};
        secretboxSealInPlace(tag, data, fixed<32>(key), fixed<24>(nonce));
        QCOMPARE(toHex(tag), QByteArray(NaclTag));
        QCOMPARE(toHex(data), QByteArray(NaclCiphertext));
    }

    // Lengths around the 32-byte head in keystream block 0 and the 64-byte
    // blocks after it, against crypto_secretbox_easy.
    void secretboxMatchesLibsodium_data()
    {
        QTest::addColumn<int>("length");
        for (int length : {0, 1, 16, 31, 32, 33, 63, 64, 95, 96, 97, 159, 160, 161, 1000, 49152})
            QTest::addRow("%d", length) << length;
    }

    void secretboxMatchesLibsodium()
    {
        QFETCH(int, length);
        const Bytes key = pattern(32, 10);
        const Bytes nonce = pattern(24, 11);
        const Bytes message = pattern(std::size_t(length), 12);

        Bytes ours(16, 0);
        ours.insert(ours.end(), message.begin(), message.end());
        secretboxSealInPlace(std::span(ours).first<16>(), std::span(ours).subspan(16), fixed<32>(key),
                             fixed<24>(nonce));

        Bytes theirs(16 + message.size());
        QCOMPARE(crypto_secretbox_easy(theirs.data(), message.data(), message.size(), nonce.data(), key.data()), 0);
        QVERIFY(ours == theirs);
    }

    // The platform's X25519 with RFC 7748 section 6.1's keys.
    void platformSharedSecretRfc7748()
    {
        const Bytes secret = hex(AliceSecret);
        const Bytes pub = hex(BobPublic);
        std::array<std::uint8_t, 32> shared{};
        x25519::sharedSecret(shared, fixed<32>(secret), fixed<32>(pub));
        QCOMPARE(toHex(shared), QByteArray(NaclShared));
    }

    void secureWipeZeroes()
    {
        Bytes secret = pattern(48, 13);
        secureWipe(secret);
        QVERIFY(secret == Bytes(48, 0));
    }
};

QTEST_APPLESS_MAIN(TestCryptoPrimitives)

#include "tst_cryptoprimitives.moc"
