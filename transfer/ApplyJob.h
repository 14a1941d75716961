#pragma once
// The guarded apply of a transfer folder onto the target folder, on the
// target computer, driven by the transfer's manifest.
//
// First the transfer is checked (every listed file and link there, of its
// size, and of its digest when asked or cheap); where digests are left,
// each file to place is staged under its temporary name and checked on its
// way. A transfer that is not as its manifest says is refused before the
// target changes. Then each target
// entry that the transfer replaces or removes is checked against the
// snapshot's record of it. What agrees is replaced or removed (into the
// desktop's trash of its volume unless deleting was asked for); what changed
// on the target since is kept: beside the incoming entry under a conflict
// name, or in place where the transfer would only remove it. A vanished
// folder goes only when nothing is left in it after its recorded entries.
// Every file is written under a temporary name, given the source's mode and
// last-write time and renamed into place, and the target's file system is
// flushed before the end. An entry already as the transfer brings it is
// left alone, so an interrupted apply run again finishes the job. An
// incomplete transfer places what arrived and removes nothing. Every folder
// of the transfer gets its mode from the manifest, found or made. An apply
// that ends without an error marks the transfer folder as applied
// (transfer/AppliedMark.h), so that a later copy may replace it. A move
// (a file or a folder that the comparison found again under a new name)
// renames the target's entry, before any removal, only where it is the one
// the snapshot saw: its size, time and MD5 those of the incoming version.
// Every apply that changed or may have changed the target leaves its
// receipt in the transfer folder before the mark (transfer/Receipt.h).
//
// All target calls go through CRootedFolder: nothing outside the target
// and nothing through a link of it is ever touched.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "engine/platform/CString.h"
#include "engine/platform/RootedFolder.h"
#include "engine/platform/Trash.h"
#include "transfer/ApplyPlacement.h"
#include "transfer/ApplyTransferCheck.h"
#include "transfer/Manifest.h"
#include "transfer/Receipt.h"

class CIncomingBytes;

struct ApplyOptions {
    bool dryRun = false;
    bool verify = false;      // digests of the whole transfer, and of target files against the snapshot's
    CString date;             // YYYY-MM-DD, for conflict names
    CString now;              // YYYY-MM-DDThh:mm:ss, for the receipt
    bool targetMoved = false;    // TARGET is the recorded folder, moved to another path
    // Given: what the apply replaces or removes goes to the desktop's trash
    // of its volume (engine/platform/Trash.h); without it, it is deleted.
    std::optional<TrashEnvironment> trash;
    std::function<bool()> stop;  // asked between entries and blocks
    // Bytes placed of the bytes to place, the entry being placed.
    std::function<void(uint64_t, uint64_t, const CString&)> progress;
};

struct ApplyOutcome {
    enum class End { Done, Interrupted, Refused, TransferRefused };
    End end = End::Done;
    bool complete = true;  // the manifest's flag
    int placed = 0;
    int removed = 0;
    int inPlace = 0;
    int moved = 0;                   // moves done: a folder that moved whole counts once
    int trashed = 0;                   // of the entries replaced or removed, those moved to the trash
    std::vector<std::pair<CString, int>> trash;  // the trash folders they went to, with how many each took
    std::vector<CString> plan;       // a dry run: what it would do
    std::vector<CString> conflicts;  // each pair: the entry and the name its target version kept
    std::vector<CString> kept;       // target entries left where the transfer would remove them
    std::vector<CString> errors;
    // Moves not done: the target's file was not as the snapshot saw it, or
    // the new name was taken; the target stays as it was there, and the
    // next comparison lists the file again.
    std::vector<CString> notMoved;
    bool Clean() const
    {
        return end == End::Done && conflicts.empty() && kept.empty() && errors.empty() && notMoved.empty() && complete;
    }
};

class CApplyJob {
public:
    CApplyJob(CString transfer, CString target, ApplyOptions options);
    ApplyOutcome Run();

private:
    enum class Fit { Missing, AsIncoming, AsRecorded, Other, Unreachable };
    enum class Stage : uint8_t { None, Staged, Blocked };
    enum class MemberCheck : uint8_t { Missing, Agrees, Damaged, Unchecked };

    bool Prepare();
    bool PrepareTrash(const CString& target);
    // Staging (ApplyStaging.cpp): false, the target as it was, when the
    // transfer proved damaged or the run was stopped.
    bool StageFiles();
    bool StageFolder(const ManifestEntry& folder, size_t index);
    // False when the file proved damaged.
    bool StageOrCheck(const ManifestEntry& file, size_t index, bool stageable);
    bool DigestAgrees(const ManifestEntry& file);
    // True when the staging may go on to the placing; otherwise undone.
    bool EndStaging(bool damaged);
    void UndoStaging();
    // A one-file transfer (ApplyArchive.cpp).
    TransferState CheckArchiveParts();
    bool StageArchive();
    std::vector<bool> StageArchiveFolders();
    MemberCheck CheckMember(CIncomingBytes& input, size_t index, bool below);
    std::optional<MemberCheck> CheckLeftover(CIncomingBytes& input, size_t index);
    void PlaceFromArchive();
    bool FromArchive(std::vector<size_t>& files, bool place);
    void DropStagedLeft();

    // Moves (ApplyMoves.cpp), before the removals: the moved entries then
    // leave their old folders empty.
    void PerformMoves();
    size_t EndOfFolderMove(size_t folder) const;
    bool MoveFolderWhole(size_t folder, size_t end);
    void MoveOneByOne(size_t folder, size_t end);
    void MoveFile(const ManifestMove& move);
    bool HoldsMovedFile(const CString& path, const ManifestMove& move, const EntryStatus& status);
    bool MakeParentFolders(const CString& path);
    void NotMoved(const ManifestMove& move, const CString& reason);

    void RemoveVanished();
    void RemoveVanishedEntry(const ManifestRecord& record);
    void PlaceIncoming();
    // False when what goes into a folder must be left out.
    bool PlaceIncomingEntry(const ManifestEntry& entry, size_t index);
    bool OpenToWrites(const ManifestEntry& folder, const EntryStatus& status);
    bool CountsAsPlaced(const ManifestEntry& entry) const;
    // Puts the target's entry out of the way of an incoming one: removed when
    // it is as recorded (a folder only when empty), otherwise kept under a
    // conflict name. False when the incoming entry must not be placed.
    bool ClearWay(const ManifestEntry& entry, Fit fit, const EntryStatus& status);
    bool KeepAsConflict(const CString& path, bool folder, const CString& reason);
    bool Place(const ManifestEntry& entry, size_t index);
    bool MakeFolder(const CString& path, uint32_t permissions);
    // True when the folder is gone (or would be, in a dry run); otherwise
    // `left` names what stays in it.
    bool RemoveFolderIfEmptied(const CString& path, CString& left);
    bool RemoveEntry(const CString& path, bool folder);
    // The one act that takes a target entry away: into the trash, or deleted
    // without one. False, the entry where it was, with `failure` set.
    bool Dispose(const CString& path, bool folder, CString& failure);
    void FinishFolders();
    void Finish();
    void WriteReceiptOfRun();
    void MarkApplied();
    void CountPlacedEntry(const CString& path);
    void CountRemoved(const CString& path);
    bool SetModeOnly(const ManifestEntry& entry);

    Fit FitOf(const CString& path, const ManifestEntry* entry, const ManifestRecord* record, EntryStatus& status);
    bool MatchesRecord(const CString& path, const ManifestRecord& record, const EntryStatus& status);
    bool MatchesIncoming(const CString& path, const ManifestEntry& entry, const EntryStatus& status);
    bool TimeTellsApart(const ManifestEntry& entry) const;
    bool HoldsIncomingContent(const CString& path, const ManifestEntry& entry);
    std::optional<ManifestRecord> RecordAt(const CString& path) const;
    bool Stopped();
    PlacementContext ContextFor(const ManifestEntry& entry);
    void CountPlaced(const CString& path, uint64_t bytes);
    void Error(const CString& path, const CString& reason);
    void Plan(const CString& line);

    const CString m_strTransfer;
    const CString m_strTarget;
    ApplyOptions m_options;
    CRootedFolder m_transfer;
    CRootedFolder m_target;
    std::unique_ptr<CTrash> m_trash;  // while what goes is moved to the trash
    CString m_strTargetReal;          // the target's real path, as the trash records it
    std::set<CString> m_replaced;     // target files and links that incoming ones replace
    ApplyReceipt m_receipt;
    Manifest m_manifest;
    ApplyOutcome m_outcome;
    std::set<CString> m_goneInDryRun;     // what a dry run would have removed
    std::vector<size_t> m_finishedFolders;  // entries of the folders in place, to get their modes at the end
    std::vector<Stage> m_stage;             // by entry
    std::vector<size_t> m_stagedFolders;    // entries of the folders that staging made
    std::vector<size_t> m_fromArchive;      // files to place that could not be staged
    std::vector<size_t> m_restage;          // files whose leftover staging cleared
    uint64_t m_nBytesTotal = 0;
    uint64_t m_nBytesDone = 0;
};
