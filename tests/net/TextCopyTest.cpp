// The one text copy into fixed-size fields: always terminated, the rest of
// the field zero, never half a UTF-8 character.
#include "net/TextCopy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct CopyCase {
    const char* what;
    std::string source;
    std::size_t fieldSize;
    std::string expected;
};

// With an 8-byte field, at most 7 bytes are text. A multi-byte character that would reach the
// eighth byte is left out whole. Continuation bytes with no lead byte are not backed over and are
// cut at 7 like plain bytes.
const CopyCase kCases[] = {
    {"empty text", "", 8, ""},
    {"short text", "abc", 8, "abc"},
    {"fills the field but for its terminator", "abcdefg", 8, "abcdefg"},
    {"one byte too long", "abcdefgh", 8, "abcdefg"},
    {"much too long", std::string(40, 'x'), 8, std::string(7, 'x')},
    {"two-byte character fits exactly", "abcde\xC3\xA9", 8, "abcde\xC3\xA9"},
    {"two-byte character across the end", "abcdef\xC3\xA9", 8, "abcdef"},
    {"three-byte character across the end", "abcde\xE4\xB8\xAD", 8, "abcde"},
    {"four-byte character across the end", "abcd\xF0\x9F\x98\x80", 8, "abcd"},
    {"four-byte character fits exactly", "abc\xF0\x9F\x98\x80", 8, "abc\xF0\x9F\x98\x80"},
    {"stray continuation bytes are cut where they fall", std::string(10, '\x80'), 8, std::string(7, '\x80')},
    {"one-byte field holds only the terminator", "abc", 1, ""},
};

class TextCopyTable : public ::testing::TestWithParam<CopyCase> {};

TEST_P(TextCopyTable, CopiesTerminatesAndZeroFills)
{
    const CopyCase& c = GetParam();
    char field[16];
    // The field is filled with # first so that both the zero fill and the byte just past fieldSize
    // can be checked; every fieldSize in the table is below 16, so field[fieldSize] lies inside
    // the array.
    std::memset(field, '#', sizeof field);
    CopyTextCut(field, c.fieldSize, c.source.data(), c.source.size());
    EXPECT_EQ(std::string(field), c.expected) << c.what;
    for (std::size_t i = c.expected.size(); i < c.fieldSize; ++i)
        EXPECT_EQ(field[i], '\0') << c.what << " at " << i;
    EXPECT_EQ(field[c.fieldSize], '#') << c.what << ": wrote beyond the field";
}

INSTANTIATE_TEST_SUITE_P(Cases, TextCopyTable, ::testing::ValuesIn(kCases));

TEST(TextCopy, ReadsAnUnterminatedSourceOnlyUpToItsSize)
{
    // The source has no terminator, so only its given size may be read. A null source with a
    // nonzero size gives an empty field, and BoundedLength stops at the size it is given.
    const char source[4] = {'a', 'b', 'c', 'd'}; // no terminator
    char field[8];
    CopyTextCut(field, source, sizeof source);
    EXPECT_STREQ(field, "abcd");
    CopyTextCut(field, nullptr, 3);
    EXPECT_STREQ(field, "");
    EXPECT_EQ(BoundedLength(source, sizeof source), 4u);
}

} // namespace
