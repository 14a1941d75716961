// When a copy lets the snapshot follow it: the rule that the window and the
// command line share.

#include <gtest/gtest.h>

#include "store/SnapshotUpdateRule.h"

namespace {

// One row of the rule's table: what the worker reports after a copy, the facts known outside it,
// and the block expected from both.
struct Outcome {
    const char* what;
    int copied;
    const char16_t* error;    // one error line, or null
    bool complete;
    const char16_t* warning;  // one comparison warning, or null
    CopyFacts facts;
    SnapshotUpdateBlock expected;
};

}  // namespace

TEST(SnapshotUpdateRuleTest, OnlyAWholeTransferThatChangesSomethingUpdates)
{
    using B = SnapshotUpdateBlock;
    // Neighbouring rows differ in what decides. A stopped copy is incomplete too, yet Interrupted
    // wins over CopyErrors. Zero files copied still counts as a change when 3 entries were
    // deleted. A missing script blocks with 2 deletions but not with 0.
    const Outcome cases[] = {
        {"copied, nothing else", 5, nullptr, true, nullptr, {}, B::None},
        {"only deletes, with the script", 0, nullptr, true, nullptr, {false, true, 3, false}, B::None},
        {"nothing at all", 0, nullptr, true, nullptr, {}, B::NothingChanged},
        {"an error line", 3, u"a.txt - Ошибка 5", true, nullptr, {}, B::CopyErrors},
        {"an entry that did not arrive", 3, nullptr, false, nullptr, {}, B::CopyErrors},
        {"stopped", 3, nullptr, false, nullptr, {true, true, 0, false}, B::Interrupted},
        {"a folder the comparison could not read", 3, nullptr, true, u"/s/d - папку не удалось прочитать", {},
         B::CompareWarnings},
        {"deletions without the script", 3, nullptr, true, nullptr, {false, false, 2, false},
         B::DeletionsWithoutScript},
        {"no script, nothing to delete", 3, nullptr, true, nullptr, {false, false, 0, false}, B::None},
        {"most of the snapshot deleted", 0, nullptr, true, nullptr, {false, true, 9, true}, B::MostDeleted},
    };
    for (const Outcome& c : cases) {
        SCOPED_TRACE(c.what);
        // Never started; the rule is given only the fields set here. A new worker for each row
        // keeps errors and warnings from reaching the next one.
        CWorker worker;
        worker.m_nCopied = c.copied;
        if (c.error)
            worker.m_Errors.Add(c.error);
        worker.m_bTransferComplete = c.complete;
        if (c.warning)
            worker.m_Warnings.Add(c.warning);
        EXPECT_EQ(FindSnapshotUpdateBlock(worker, c.facts), c.expected);
    }
}
