// SHA-256 against the FIPS 180-4 examples and messages at the padding boundaries, whole and fed
// in pieces, and from a file.
#include <gtest/gtest.h>

#include "Sha256.h"
#include "fixtures/TestSupport.h"

namespace {

// A table of messages with their expected hex digests drives the first test, which hashes each
// message in one call and again through update() and finish(). The other two tests cover what
// finish() leaves behind in the object and hashing straight from a file.
struct Vector {
    std::string message;
    const char* digest;
};

// Padding adds one marker byte and an 8-byte length: 55 + 9 = 64 just fills one block, while 56
// needs a second. In the same way 119 fills two blocks and 120 needs a third.
std::vector<Vector> vectors() {
    return {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        // Lengths where the padding needs one block or spills into a second.
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {std::string(63, 'a'), "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {std::string(119, 'a'), "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb"},
        {std::string(120, 'a'), "2f3d335432c70b580af0e8e1b3674a7c020d683aa5f73aaaedfdc55af904c21c"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
}

TEST(Sha256, KnownDigestsWholeAndInPieces) {
    for (const auto& v : vectors()) {
        EXPECT_EQ(Sha256::hexOf(v.message), v.digest) << "length " << v.message.size();
        // 7 does not divide the 64-byte block, so pieces straddle block edges; 65 leaves one byte
        // over each time. The empty message gets no update() at all.
        for (size_t piece : {1u, 7u, 64u, 65u}) {
            Sha256 h;
            for (size_t i = 0; i < v.message.size(); i += piece)
                h.update(v.message.substr(i, piece));
            EXPECT_EQ(Sha256::hex(h.finish()), v.digest)
                << "length " << v.message.size() << " in pieces of " << piece;
        }
    }
}

TEST(Sha256, FinishStartsTheNextMessage) {
    Sha256 h;
    h.update("abc");
    // The digest is dropped; without this call the next finish() would hash "abcabc".
    h.finish();
    h.update("abc");
    EXPECT_EQ(Sha256::hex(h.finish()),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Sha256, File) {
    testsupport::TempDir dir;
    std::string bytes;
    // 768 bytes holding each byte value three times, so stopping at a zero byte or translating
    // line ends would change the digest.
    for (int k = 0; k < 3; ++k)
        for (int b = 0; b < 256; ++b) bytes += char(b);
    testsupport::writeFile(dir / "f.bin", bytes);
    EXPECT_EQ(Sha256::hexOfFile(dir / "f.bin"),
              "f3a25aa93aa2fbba28d79260535bbd6a5eb0fc1c24a8b0f04e12b484c1dfe363");
    // An unreadable path gives no value, which differs from the digest of an empty file.
    EXPECT_EQ(Sha256::hexOfFile(dir / "missing"), std::nullopt);
}

}  // namespace
