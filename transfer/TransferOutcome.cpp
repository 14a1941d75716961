/*
 * Turns the state a copy leaves behind and the caller's facts into one verdict: how it ended,
 * whether the snapshot may be updated, and where the transfer is to be applied. FindCopyEnd comes
 * first, because the other decisions build on its answer. DecideTransferOutcome gathers them, and
 * CopyReportLines puts the result into log lines. The state is only read here, and the one
 * question to the disk is whether a snapshot has its backup beside it.
 */
#include "transfer/TransferOutcome.h"

#include <string>

#include "engine/platform/FileSystem.h"
#include "store/SnapshotNames.h"
#include "transfer/MovePlan.h"

namespace {

CString WithCount(const char16_t* text, int count) { return text + CString::FromUtf8(std::to_string(count)); }

CopyEnd FindCopyEnd(const WorkerState& state, const TransferFacts& facts)
{
    // The order of the tests decides: a refusal leaves its reason in m_Errors and would pass for
    // WithErrors if the errors were asked first, and so would a stopped copy that has error lines.
    if (state.m_bCopyRefused)
        return CopyEnd::Refused;
    if (facts.stopped)
        return CopyEnd::Stopped;
    if (!state.m_Errors.IsEmpty() || !state.m_bTransferComplete)
        return CopyEnd::WithErrors;
    // Files kept from an earlier, unfinished copy count in m_nCopied, so a copy that only found
    // them in place still ends as Copied.
    if (state.m_nCopied > 0)
        return CopyEnd::Copied;
    // Reached with nothing copied. One move is enough for OnlyDeletions, even with 0 deletions.
    return facts.deletions > 0 || !state.m_Moves.empty() ? CopyEnd::OnlyDeletions : CopyEnd::NothingToDo;
}

ApplyTarget FindApplyTarget(const WorkerState& state, CopyEnd end)
{
    if (end == CopyEnd::Refused || end == CopyEnd::NothingToDo)
        return ApplyTarget::None;
    // A stopped copy's manifest lists what arrived, marked incomplete: the
    // target can take that much, without deletions. Nothing arrived, nothing to apply.
    if (end == CopyEnd::Stopped && state.m_nCopied == 0)
        return ApplyTarget::None;
    // A snapshot updated by an earlier transfer holds the source's folder, not the target's.
    const CString folder = state.m_Snapshot.m_strPath;
    if (folder.IsEmpty() || folder == state.m_Source.m_strPath)
        return ApplyTarget::Unknown;
    // The first character alone decides: "/srv/data" is Posix, and "D:\Data" or whatever else
    // lacks the leading slash is Windows.
    return folder.StartsWith(u"/") ? ApplyTarget::Posix : ApplyTarget::Windows;
}

bool ReplacedWhatTheSnapshotCountsOn(const WorkerState& state, const TransferFacts& facts)
{
    return facts.earlier == TransferFolderState::Pending && SnapshotFromUpdate(state, facts.snapshotFile);
}

EarlierTransfer FindEarlierTransfer(const WorkerState& state, const TransferFacts& facts, CopyEnd end)
{
    if (end == CopyEnd::Refused || facts.earlier == TransferFolderState::Applied ||
        !SnapshotFromUpdate(state, facts.snapshotFile))
        return EarlierTransfer::None;
    // Every state but Applied and Pending ends as MaybePending, NoTransfer too: a destination
    // without a transfer does not tell whether the earlier one, perhaps made elsewhere, has
    // reached the target.
    return facts.earlier == TransferFolderState::Pending ? EarlierTransfer::Replaced : EarlierTransfer::MaybePending;
}

bool MostDeleted(const WorkerState& state, const TransferFacts& facts)
{
    // userConfirmsUpdate is left out on purpose of this test: the outcome's mostDeleted stays true
    // so that a warning can be given, while FindUpdateBlock lets the update pass.
    return !facts.deletionsAccepted && DeletesMostOfTheSnapshot(state, facts.deletions);
}

}  // namespace

UpdateBlock FindUpdateBlock(const WorkerState& state, const TransferFacts& facts)
{
    // The first reason found is the only one returned, so a copy with warnings that also deletes
    // most of the snapshot reports Warnings. Copies that end without errors, even those with
    // nothing copied, go on to the tests below.
    switch (FindCopyEnd(state, facts)) {
    case CopyEnd::Refused: return UpdateBlock::Refused;
    case CopyEnd::Stopped: return UpdateBlock::Stopped;
    case CopyEnd::WithErrors: return UpdateBlock::Errors;
    case CopyEnd::NothingToDo:
    case CopyEnd::OnlyDeletions:
    case CopyEnd::Copied: break;
    }
    if (!state.m_Warnings.IsEmpty())
        return UpdateBlock::Warnings;
    // Moves travel in the scripts as deletions do.
    if ((facts.deletions > 0 || !state.m_Moves.empty()) && !facts.deleteScript)
        return UpdateBlock::NoDeletionScript;
    // The window's question is the user's acceptance; it warns first.
    if (MostDeleted(state, facts) && !facts.userConfirmsUpdate)
        return UpdateBlock::MostDeleted;
    if (ReplacedWhatTheSnapshotCountsOn(state, facts))
        return UpdateBlock::EarlierReplaced;
    // Asked last, so that a copy that changed nothing still reports warnings or a replaced
    // transfer when there are any.
    if (state.m_nCopied == 0 && facts.deletions == 0 && state.m_Moves.empty())
        return UpdateBlock::NothingChanged;
    return UpdateBlock::None;
}

bool SnapshotFromUpdate(const WorkerState& state, const CString& snapshotFile)
{
    return !snapshotFile.IsEmpty() && state.m_Snapshot.m_strPath == state.m_Source.m_strPath &&
           PathFileExists(SnapshotBackupName(snapshotFile));
}

int CountDeletedEntries(const WorkerState& state)
{
    const CItemTable& table = state.m_SnapshotItems;
    const int size = table.GetSize();
    std::vector<bool> deleted(static_cast<size_t>(size), false);
    for (const int index : state.m_DeleteList) {
        // An index outside the table is skipped, and one listed twice still counts once, as it
        // only sets a flag.
        if (index >= 0 && index < size)
            deleted[static_cast<size_t>(index)] = true;
    }
    // A file moved out of a vanished folder goes before the folder does: not deleted.
    const std::vector<bool> moved = MovedAwayEntries(state);
    // Parents come before their children in a table, breadth first.
    int count = 0;
    // One pass is enough because a parent's flag is final before its children are reached. With
    // folder 2 listed, folder 5 in it and file 9 in folder 5, the flag goes from 2 to 5 and from 5
    // to 9, which counts 3, or 2 when file 9 moved away.
    for (int i = 0; i < size; ++i) {
        const int parent = table[i].m_nParent;
        if (parent >= 0 && parent < i && deleted[static_cast<size_t>(parent)])
            deleted[static_cast<size_t>(i)] = true;
        count += deleted[static_cast<size_t>(i)] && !moved[static_cast<size_t>(i)] ? 1 : 0;
    }
    return count;
}

bool DeletesMostOfTheSnapshot(const WorkerState& state, int deletions)
{
    // Exactly half is not most: of 10 entries, 5 deletions give false and 6 give true. The 64-bit
    // product keeps the doubling from overflowing.
    return deletions > 0 && int64_t{deletions} * 2 > state.m_SnapshotItems.GetSize();
}

TransferOutcome DecideTransferOutcome(const JobResults& copy, const TransferFacts& facts)
{
    const WorkerState& state = copy.state;
    TransferOutcome outcome;
    // Must be set before the fields below, several of which are worked out from it.
    outcome.end = FindCopyEnd(state, facts);
    outcome.copied = state.m_nCopied;
    outcome.kept = state.m_nKept;
    outcome.errors = state.m_Errors.GetSize();
    outcome.deletions = facts.deletions;
    outcome.moves = static_cast<int>(state.m_Moves.size());
    outcome.deleteScript = facts.deleteScript;
    // An incomplete copy writes its scripts without their deletions.
    const bool scriptDeletes = facts.deleteScript && state.m_bTransferComplete && outcome.end != CopyEnd::Refused;
    // Differs from deletions when the script holds them back: an incomplete copy with 40 vanished
    // entries reports 40 deletions and 0 scriptDeletions.
    outcome.scriptDeletions = scriptDeletes ? facts.deletions : 0;
    outcome.mostDeleted = outcome.end != CopyEnd::Refused && MostDeleted(state, facts);
    outcome.update = FindUpdateBlock(state, facts);
    outcome.apply = FindApplyTarget(state, outcome.end);
    // Reads apply, set just above. A stopped copy is not flagged for being stopped, since its end
    // already says so; only warnings flag it.
    outcome.mayBeIncomplete =
        outcome.apply != ApplyTarget::None && (outcome.end == CopyEnd::WithErrors || !state.m_Warnings.IsEmpty());
    outcome.transfer = copy.path;
    outcome.archive = state.m_ArchiveParts;
    outcome.compressed = copy.options.m_bCompress;
    // For Unknown the target stays empty, because the snapshot then names the source's own folder
    // or none.
    if (outcome.apply == ApplyTarget::Posix || outcome.apply == ApplyTarget::Windows)
        outcome.target = state.m_Snapshot.m_strPath;
    outcome.earlier = FindEarlierTransfer(state, facts, outcome.end);
    outcome.snapshotFile = facts.snapshotFile;
    outcome.applyOnly = outcome.apply == ApplyTarget::None ? 0 : state.m_nApplyOnly;
    return outcome;
}

std::vector<CopyReportLine> CopyReportLines(const TransferOutcome& outcome, const CStringList& errors)
{
    std::vector<CopyReportLine> lines;
    const auto errorLines = [&] {
        for (const CString& line : errors)
            lines.push_back({line, false, ReportLineKind::Error});
    };
    switch (outcome.end) {
    case CopyEnd::Stopped:
        // Never called complete, whatever arrived.
        lines.push_back({WithCount(u"Копирование прервано, передача неполная. Скопировано файлов: ", outcome.copied),
                         true, ReportLineKind::Warning});
        errorLines();
        break;
    case CopyEnd::Refused:
    case CopyEnd::WithErrors:
        lines.push_back({u"Во время копирования возникли проблеммы.", true, ReportLineKind::Info});
        if (outcome.copied > 0)
            lines.push_back({WithCount(u"Скопировано файлов: ", outcome.copied), true, ReportLineKind::Info});
        // The number comes from the outcome and the lines from `errors`, so the caller has to pass
        // the same copy's m_Errors for the two to agree.
        lines.push_back({WithCount(u"Количество ошибок: ", outcome.errors), false, ReportLineKind::Warning});
        errorLines();
        break;
    case CopyEnd::Copied:
        lines.push_back({WithCount(u"Копирование успешно завершено. Скопировано файлов: ", outcome.copied), true,
                         ReportLineKind::Info});
        break;
    case CopyEnd::NothingToDo:
    case CopyEnd::OnlyDeletions: break;
    }
    // The text refers back to the number of copied files, so it has to follow that line. Kept
    // files are part of the copied ones, so a copy that copied nothing adds neither line.
    if (outcome.kept > 0 && outcome.end != CopyEnd::Refused)
        lines.push_back({WithCount(u"Из них оставлено от прерванного копирования (не копировались заново): ",
                                   outcome.kept),
                         false, ReportLineKind::Info});
    return lines;
}
