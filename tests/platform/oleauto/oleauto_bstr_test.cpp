// SPDX-License-Identifier: Apache-2.0
// BSTR: the stored byte length, embedded zeros, null handling, out of memory.
#include <vqcmn/oleauto.h>
#include <vqcmn/testing.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

// Checks how the BSTR functions lay out, measure and refuse strings. prefixOf reads the four bytes
// in front of the text, so the first test can compare the stored count with what the two length
// functions report. The later tests go through embedded zeros, null sources, odd byte lengths and
// alignment, and the last one injects allocation failures to tell a refused length from a failed
// allocation.
std::uint32_t prefixOf(BSTR text) {
    std::uint32_t bytes;
    std::memcpy(&bytes, reinterpret_cast<const unsigned char *>(text) - 4, sizeof(bytes));
    return bytes;
}

TEST(OleBstr, LengthIsStoredInFrontAndTheTextEndsWithAZero) {
    BSTR text = SysAllocString(u"OPC");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(prefixOf(text), 6u);
    EXPECT_EQ(SysStringLen(text), 3u);
    EXPECT_EQ(SysStringByteLen(text), 6u);
    // Eight bytes are three two-byte characters plus the two-byte terminator, which the stored
    // count of 6 leaves out.
    EXPECT_EQ(std::memcmp(text, u"OPC", 8), 0) << "text and its terminator";
    SysFreeString(text);

    BSTR empty = SysAllocString(u"");
    ASSERT_NE(empty, nullptr) << "the empty text is a BSTR, not null";
    EXPECT_EQ(SysStringLen(empty), 0u);
    EXPECT_EQ(empty[0], u'\0');
    SysFreeString(empty);
}

TEST(OleBstr, EmbeddedZerosCountByTheStoredLength) {
    const char16_t data[] = {u'a', 0, u'b', 0, 0};
    // Four units are taken: a, 0, b, 0. A length found by scanning for a zero would be 1. text[4]
    // below is the terminator, which does not count.
    BSTR text = SysAllocStringLen(data, 4);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(SysStringLen(text), 4u);
    EXPECT_EQ(SysStringByteLen(text), 8u);
    EXPECT_EQ(text[2], u'b');
    EXPECT_EQ(text[4], u'\0');
    SysFreeString(text);
}

TEST(OleBstr, NullSourcesGiveZeroedTextOrNull) {
    BSTR zeroed = SysAllocStringLen(nullptr, 5);
    ASSERT_NE(zeroed, nullptr);
    EXPECT_EQ(SysStringLen(zeroed), 5u);
    // Runs to index 5 inclusive, so the terminator behind the five characters is checked as well.
    for (int i = 0; i <= 5; ++i) {
        EXPECT_EQ(zeroed[i], u'\0') << i;
    }
    SysFreeString(zeroed);
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysStringByteLen(nullptr), 0u);
    SysFreeString(nullptr);
}

TEST(OleBstr, ByteLengthsMayBeOdd) {
    BSTR bytes = SysAllocStringByteLen("abc", 3);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(SysStringByteLen(bytes), 3u);
    // Three bytes hold one whole character; the division by two rounds down.
    EXPECT_EQ(SysStringLen(bytes), 1u);
    EXPECT_EQ(std::memcmp(bytes, "abc\0\0", 5), 0);
    SysFreeString(bytes);
    BSTR blank = SysAllocStringByteLen(nullptr, 7);
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(SysStringByteLen(blank), 7u);
    SysFreeString(blank);
}

TEST(OleBstr, EveryByteLengthEndsInAWholeZeroCharacterAtAnAlignedText) {
    const char bytes[] = "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F\x10\x11";
    // The upper bound equals the 17 bytes of the array without its own terminator, so memcmp stays
    // inside the source.
    for (UINT length = 0; length <= 17; ++length) {
        for (const LPCSTR source : {static_cast<LPCSTR>(bytes), static_cast<LPCSTR>(nullptr)}) {
            BSTR text = SysAllocStringByteLen(source, length);
            ASSERT_NE(text, nullptr) << length;
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(text) % alignof(void *), 0u) << length;
            EXPECT_EQ(SysStringByteLen(text), length);
            EXPECT_EQ(SysStringLen(text), length / 2);
            const auto *stored = reinterpret_cast<const unsigned char *>(text);
            if (source != nullptr) {
                EXPECT_EQ(std::memcmp(stored, bytes, length), 0) << length;
            }
            // The character that holds the odd last byte is completed by a zero
            // byte, and a whole zero character follows it.
            if (length % 2 != 0) {
                EXPECT_EQ(stored[length], 0) << length;
            }
            // For length 5 this is index 3, bytes 6 and 7, behind the padding byte 5. For length 4
            // it is index 2, bytes 4 and 5.
            EXPECT_EQ(text[(length + 1) / 2], u'\0') << length;
            SysFreeString(text);
        }
    }
    for (const char16_t *source : {u"", u"a", u"ab", u"abc"}) {
        BSTR text = SysAllocString(source);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(text) % alignof(void *), 0u);
        SysFreeString(text);
    }
}

TEST(OleBstr, LengthsBeyondThePrefixAndOutOfMemoryGiveNull) {
    {
        // Refused before any allocation: the byte count would not fit the
        // 32-bit prefix with the terminator, or would wrap.
        VQCmnTestAllocationFailures failing(0, 1000);
        // 0x80000000 characters take 2^32 bytes, which a 32-bit product would turn into 0 and so
        // into a tiny allocation.
        for (const UINT characters : {0x7FFFFFFDu, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
            EXPECT_EQ(SysAllocStringLen(nullptr, characters), nullptr) << characters;
        }
        for (const UINT bytes : {0xFFFFFFFAu, 0xFFFFFFFEu, 0xFFFFFFFFu}) {
            EXPECT_EQ(SysAllocStringByteLen(nullptr, bytes), nullptr) << bytes;
        }
        EXPECT_EQ(failing.injected(), 0);
    }
    // An ordinary length does reach the allocator, so this null comes with one injected failure,
    // where the refused lengths above had none.
    VQCmnTestAllocationFailures failing(0, 1);
    EXPECT_EQ(SysAllocString(u"x"), nullptr);
    EXPECT_EQ(failing.injected(), 1);
}

} // namespace
