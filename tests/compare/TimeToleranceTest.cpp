// Times that differ only as a file system or a clock rounded them: the
// window and the shift of the file decision, and the hints for listed files
// that times alone set apart.

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "compare/FileDecision.h"

namespace {

constexpr int64_t kWrite = 1700000000;
constexpr int64_t kCreated = 1600000000;
constexpr int64_t kHour = 3600;

// Size is the same for each file built here and no digest is set, so two such files differ in
// their times alone.
CAttributes FileAt(int64_t created, int64_t modified)
{
    CAttributes item;
    item.m_nSize = 10;
    item.m_tCreated = created;
    item.m_tModified = modified;
    return item;
}

// The offsets are added to the source's times only. They and the window are in seconds, the shift
// in hours; equal tells whether the verdict must be Unchanged.
struct TimeCase {
    const char* what;
    int64_t createdApart;
    int64_t writtenApart;
    unsigned window;
    unsigned shift;
    bool ignoreCreation;
    bool equal;
};

// The window also applies around a shifted time: 3601 s with shift 1 is 1 s from 3600, so it needs
// window 1, and -3599 s is likewise 1 s from -3600. Half an hour, 1800 s, is far from both 0 and
// 3600 and stays a difference.
const TimeCase kCases[] = {
    {"equal times", 0, 0, 0, 0, false, true},
    {"+1 s, no window", 0, 1, 0, 0, false, false},
    {"-1 s, no window", 0, -1, 0, 0, false, false},
    {"+1 s, window 1", 0, 1, 1, 0, false, true},
    {"-1 s, window 1", 0, -1, 1, 0, false, true},
    {"+2 s, window 1", 0, 2, 1, 0, false, false},
    {"+2 s, window 2", 0, 2, 2, 0, false, true},
    {"+1 h, no shift", 0, kHour, 1, 0, false, false},
    {"+1 h, shift 1", 0, kHour, 0, 1, false, true},
    {"-1 h, shift 1", 0, -kHour, 0, 1, false, true},
    {"+1 h 1 s, shift 1, no window", 0, kHour + 1, 0, 1, false, false},
    {"+1 h 1 s, shift 1, window 1", 0, kHour + 1, 1, 1, false, true},
    {"-1 h +1 s, shift 1, window 1", 0, -kHour + 1, 1, 1, false, true},
    {"+2 h, shift 1", 0, 2 * kHour, 1, 1, false, false},
    {"+2 h, shift 2", 0, 2 * kHour, 0, 2, false, true},
    {"+30 min, shift 1", 0, kHour / 2, 1, 1, false, false},
    {"creation +1 s, no window", 1, 0, 0, 0, false, false},
    {"creation +1 s, window 1", 1, 0, 1, 0, false, true},
    {"creation +1 h, shift 1", kHour, 0, 0, 1, false, true},
    {"creation far off, ignored", 99999, 0, 0, 0, true, true},
};

TEST(TimeToleranceTest, TheWindowAndTheShiftDecideWhichTimesAreEqual)
{
    for (const TimeCase& c : kCases) {
        SCOPED_TRACE(c.what);
        CompareOptions options;
        options.m_nModifyWindow = c.window;
        options.m_nTimeShiftHours = c.shift;
        options.m_bIgnoreCreationTime = c.ignoreCreation;
        // Both summaries are default ones, so the rules vary between cases through the options
        // alone.
        const DecisionRules rules = RulesFor(options, FolderSummary{}, FolderSummary{});
        const CAttributes source = FileAt(kCreated + c.createdApart, kWrite + c.writtenApart);
        const CAttributes snapshot = FileAt(kCreated, kWrite);
        const Verdict verdict = Decide(source, snapshot, rules);
        EXPECT_EQ(verdict == Verdict::Unchanged, c.equal);
        // Swapping the sides turns each offset's sign around, which must not change the result.
        EXPECT_EQ(Decide(snapshot, source, rules) == Verdict::Unchanged, c.equal) << "either way round";
    }
}

TEST(TimeToleranceTest, AMissingBirthTimeEqualsOnlyAMissingOne)
{
    DecisionRules rules;
    // A whole day. -1 and 0 are only one second apart as numbers, so a plain window check would
    // call them equal; the missing value has to be told apart first.
    rules.timeWindow = 86400;
    EXPECT_FALSE(SameTime(-1, 0, rules));
    EXPECT_FALSE(SameTime(5, -1, rules));
    EXPECT_TRUE(SameTime(-1, -1, rules));
}

struct FixCase {
    const char* what;
    int64_t createdApart;
    int64_t writtenApart;
    bool otherContent;
    std::optional<TimeFix> fix;
};

TEST(TimeToleranceTest, AListedFileSaysWhichOptionsWouldLeaveItAlone)
{
    // The members of a fix are creation, second and hours. 3601 s needs both of the last two: an
    // hour's shift leaves one second over. Two seconds is more than the one second a hint covers,
    // so no fix is expected.
    const FixCase cases[] = {
        {"creation time alone", 5, 0, false, TimeFix{true, false, false}},
        {"a second apart", 0, 1, false, TimeFix{false, true, false}},
        {"an hour apart", 0, -kHour, false, TimeFix{false, false, true}},
        {"an hour and a second, creation too", 7, kHour + 1, false, TimeFix{true, true, true}},
        {"two seconds apart: a change", 0, 2, false, std::nullopt},
        {"other content", 0, 1, true, std::nullopt},
    };
    for (const FixCase& c : cases) {
        SCOPED_TRACE(c.what);
        CAttributes source = FileAt(kCreated + c.createdApart, kWrite + c.writtenApart);
        CAttributes snapshot = FileAt(kCreated, kWrite);
        // The snapshot gets only the bytes that a snapshot file stores, the source a whole digest.
        // Equal content must therefore be recognised from the leading bytes.
        std::memset(snapshot.m_Digest, 0x11, STORED_DIGEST_BYTES);
        std::memset(source.m_Digest, c.otherContent ? 0x22 : 0x11, DIGEST_SIZE);
        const std::optional<TimeFix> fix = TimeFixOf(source, snapshot, DecisionRules{});
        ASSERT_EQ(fix.has_value(), c.fix.has_value());
        // Where neither side has a fix there is nothing left to compare, and an empty optional
        // must not be dereferenced.
        if (fix) {
            EXPECT_EQ(fix->creation, c.fix->creation);
            EXPECT_EQ(fix->second, c.fix->second);
            EXPECT_EQ(fix->hours, c.fix->hours);
        }
    }
}

}  // namespace
