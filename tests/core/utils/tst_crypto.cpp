/*
 * Compares key derivation and AES-GCM with known results, and checks that two calls for random
 * bytes differ. The cipher works as a stream: create() is given a function that receives the
 * output, update() is called for each piece, and finish() comes last, to write the tag when
 * encrypting or to check it when decrypting. The rows state the sizes of the pieces, so the same
 * text goes through whole and in uneven parts and must give the same bytes.
 */
#include "utils/crypto.h"

#include <QtTest>

// Known answers from the published test vectors, so that the Linux (OpenSSL) and Windows (CNG) builds
// are held to the same bytes.
class TestCrypto : public QObject
{
    Q_OBJECT

private:
    // A view and not a copy: the pointer is good as long as the array lives and is not changed.
    static const unsigned char* bytes(const QByteArray& data)
    {
        return reinterpret_cast<const unsigned char*>(data.constData());
    }

private Q_SLOTS:
    void pbkdf2Sha256_data()
    {
        QTest::addColumn<QByteArray>("secret");
        QTest::addColumn<QByteArray>("salt");
        QTest::addColumn<int>("iterations");
        QTest::addColumn<QByteArray>("key");
        // RFC 7914, section 11
        QTest::newRow("one iteration") << QByteArray("passwd") << QByteArray("salt") << 1
                                       << QByteArray::fromHex(
                                              "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20da"
                                              "cbc49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d"
                                              "3a19783");
        // A derivation that ignored the iteration count would still pass the row above, but not
        // this one.
        QTest::newRow("many iterations")
            << QByteArray("Password") << QByteArray("NaCl") << 80000
            << QByteArray::fromHex("4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56a1d425a122583354"
                                   "9adb841b51c9b3176a272bdebba1d078478f62b397f33c8d");
    }

    void pbkdf2Sha256()
    {
        QFETCH(QByteArray, secret);
        QFETCH(QByteArray, salt);
        QFETCH(int, iterations);
        QFETCH(QByteArray, key);
        // The length asked for is that of the expected key. Both keys have 64 bytes, two SHA-256
        // outputs of 32, so the joining of a second block is covered too.
        QByteArray derived(key.size(), '\0');
        QVERIFY(
            Crypto::pbkdf2Sha256(secret.constData(), std::size_t(secret.size()), bytes(salt), std::size_t(salt.size()),
                iterations, reinterpret_cast<unsigned char*>(derived.data()), std::size_t(derived.size())));
        QCOMPARE(derived.toHex(), key.toHex());
    }

    void aesGcm_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("nonce");
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<QByteArray>("cipher");
        QTest::addColumn<QByteArray>("tag");
        // The sizes must add up to the length of the plain text, as 1 + 7 + 33 + 23 = 64 does.
        // Bytes left over would not be encrypted, and the comparison of the cipher text would
        // fail.
        QTest::addColumn<QList<int>>("pieces");
        // The AES-256 cases of the published GCM test vectors (McGrew and Viega), cases 13 to 15.
        const QByteArray key15
            = QByteArray::fromHex("feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308");
        const QByteArray nonce15 = QByteArray::fromHex("cafebabefacedbaddecaf888");
        const QByteArray plain15 = QByteArray::fromHex("d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a7"
                                                       "21c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de"
                                                       "657ba637b391aafd255");
        const QByteArray cipher15 = QByteArray::fromHex("522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1"
                                                        "aa8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7"
                                                        "a0abcc9f662898015ad");
        const QByteArray tag15 = QByteArray::fromHex("b094dac5d93471bdec1a502270e3cc6c");
        // With no pieces the loop does not run, so finish() is called without an update() before
        // it and must still give a tag.
        QTest::newRow("empty") << QByteArray(32, '\0') << QByteArray(12, '\0') << QByteArray() << QByteArray()
                               << QByteArray::fromHex("530f8afbc74536b9a963b4f1c4cb738b") << QList<int>{};
        QTest::newRow("one block") << QByteArray(32, '\0') << QByteArray(12, '\0') << QByteArray(16, '\0')
                                   << QByteArray::fromHex("cea7403d4d606b6e074ec5d3baf39d18")
                                   << QByteArray::fromHex("d0d1c8a799996bf0265b98b5d48ab919") << QList<int>{16};
        QTest::newRow("whole") << key15 << nonce15 << plain15 << cipher15 << tag15 << QList<int>{64};
        // Pieces that do not fall on the cipher's 16-byte blocks, as a page is streamed.
        QTest::newRow("uneven pieces") << key15 << nonce15 << plain15 << cipher15 << tag15 << QList<int>{1, 7, 33, 23};
    }

    void aesGcm()
    {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, nonce);
        QFETCH(QByteArray, plain);
        QFETCH(QByteArray, cipher);
        QFETCH(QByteArray, tag);
        QFETCH(QList<int>, pieces);
        using Crypto::AesGcm;

        QByteArray sealed;
        // The returned function keeps a reference to `into` and appends to it, so the array must
        // outlive the cipher object that holds the function.
        const auto collect = [](QByteArray& into) {
            return [&into](const unsigned char* data, std::size_t size) {
                into.append(reinterpret_cast<const char*>(data), qsizetype(size));
            };
        };
        auto encryptor = AesGcm::create(AesGcm::Direction::Encrypt, bytes(key), bytes(nonce), collect(sealed));
        QVERIFY(encryptor);
        qsizetype at = 0;
        for (const int piece : pieces) {
            QVERIFY(encryptor->update(bytes(plain) + at, std::size_t(piece)));
            at += piece;
        }
        // finish() gets a bare pointer, so the buffer must already have the full size of a tag.
        QByteArray madeTag(AesGcm::tagSize, '\0');
        QVERIFY(encryptor->finish(reinterpret_cast<unsigned char*>(madeTag.data())));
        QCOMPARE(sealed.toHex(), cipher.toHex());
        QCOMPARE(madeTag.toHex(), tag.toHex());

        // Opening: the right tag gives the text back; a changed tag or byte gives nothing.
        const auto open = [&](const QByteArray& sealedBytes, QByteArray checkTag, QByteArray& into) {
            // The tag was passed by value because finish() takes a writable pointer in both
            // directions; the caller's tag stays as it was. The text is opened in one piece even
            // if it was sealed in several.
            auto decryptor = AesGcm::create(AesGcm::Direction::Decrypt, bytes(key), bytes(nonce), collect(into));
            return decryptor && decryptor->update(bytes(sealedBytes), std::size_t(sealedBytes.size()))
                && decryptor->finish(reinterpret_cast<unsigned char*>(checkTag.data()));
        };
        QByteArray opened;
        QVERIFY(open(sealed, tag, opened));
        QCOMPARE(opened.toHex(), plain.toHex());
        QByteArray wrongTag = tag;
        // Flips a single bit, the smallest change a tag can have.
        wrongTag[0] = char(wrongTag[0] ^ 1);
        QByteArray ignored;
        QVERIFY(!open(sealed, wrongTag, ignored));
        // The empty row has no byte to change. In the other rows one bit of the last byte is
        // flipped, and the correct tag must then be refused.
        if (!sealed.isEmpty()) {
            QByteArray changed = sealed;
            changed[changed.size() - 1] = char(changed[changed.size() - 1] ^ 0x80);
            QVERIFY(!open(changed, tag, ignored));
        }
    }

    void randomBytesDiffer()
    {
        // Both buffers start out equal, so a call that reported success without filling them would
        // fail the last check. Two real draws of 32 bytes agree by chance once in 2^256.
        QByteArray first(32, '\0');
        QByteArray second(32, '\0');
        QVERIFY(Crypto::randomBytes(reinterpret_cast<unsigned char*>(first.data()), 32));
        QVERIFY(Crypto::randomBytes(reinterpret_cast<unsigned char*>(second.data()), 32));
        QVERIFY(first != second);
    }
};

QTEST_GUILESS_MAIN(TestCrypto)
#include "tst_crypto.moc"
