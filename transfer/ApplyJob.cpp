/*
 * Applies a transfer folder to a target folder: Run checks both, stages content, moves and removes
 * entries, places what comes in, then sets folder modes, flushes, and writes the receipt and the
 * mark. For a path, FitOf compares the target's entry with what the manifest brings and with what
 * it recorded, and that verdict decides whether the entry is left, replaced, removed or renamed as
 * a conflict. Results gather in m_outcome, where an error keeps the transfer from being marked as
 * applied. A dry run takes the same decisions but reports them, noting in m_goneInDryRun what
 * would have gone.
 */
#include "transfer/ApplyJob.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "engine/ReservedNames.h"
#include "engine/RootPath.h"
#include "engine/platform/RealPath.h"
#include "engine/platform/SystemError.h"
#include "transfer/AppliedMark.h"
#include "transfer/ApplyConflictName.h"
#include "transfer/ApplyDigest.h"
#include "transfer/ApplyPlacement.h"
#include "transfer/ApplyTargetCheck.h"
#include "transfer/ApplyTransferCheck.h"
#include "transfer/Receipt.h"

namespace {

constexpr uint32_t kOwnerPermissions = 0700;
constexpr int kConflictAttempts = 100;
constexpr size_t kNamesShown = 10;

// A path without a separator lies at the top of the tree and has an empty parent, which Join takes
// back without adding a separator.
CString ParentOf(const CString& path)
{
    const int slash = path.ReverseFind(PATH_SEPARATOR);
    return slash < 0 ? CString() : path.Left(slash);
}

CString NameOf(const CString& path) { return path.Mid(path.ReverseFind(PATH_SEPARATOR) + 1); }

CString Join(const CString& parent, const CString& name)
{
    return parent.IsEmpty() ? name : parent + PATH_SEPARATOR + name;
}

// A Mode entry carries no content of its own: it stands for a file that the target already has.
bool KindIs(ManifestKind kind, EntryKind entry)
{
    switch (kind) {
    case ManifestKind::File: return entry == EntryKind::File;
    case ManifestKind::Link: return entry == EntryKind::Link;
    case ManifestKind::Folder: return entry == EntryKind::Folder;
    case ManifestKind::Mode: return entry == EntryKind::File;
    }
    return false;
}

CString Number(uint64_t value)
{
    const std::string text = std::to_string(value);
    return CString::FromUtf8(text);
}

}  // namespace

CApplyJob::CApplyJob(CString transfer, CString target, ApplyOptions options)
    : m_strTransfer(std::move(transfer)), m_strTarget(std::move(target)), m_options(std::move(options))
{
}

ApplyOutcome CApplyJob::Run()
{
    if (!Prepare())
        return std::move(m_outcome);
    const bool archived = !m_manifest.archive.empty();
    // A stop during the folder check goes through Stopped(), which has then already set the end to
    // Interrupted.
    const TransferState state = archived ? CheckArchiveParts()
                                         : CheckTransferFolder(m_transfer, m_strTransfer, m_manifest, m_options.verify,
                                                               [this] { return Stopped(); }, m_outcome.errors);
    if (state == TransferState::Damaged)
        m_outcome.end = ApplyOutcome::End::TransferRefused;
    if (state != TransferState::Whole)
        return std::move(m_outcome);
    // Progress is measured in file bytes, so links, folders and mode changes add nothing to the
    // total.
    for (const ManifestEntry& entry : m_manifest.entries)
        m_nBytesTotal += entry.kind == ManifestKind::File ? entry.size : 0;
    // One slot for each manifest entry, under the same index that PlaceIncoming passes on to
    // Place.
    m_stage.assign(m_manifest.entries.size(), Stage::None);
    // Staging comes before the moves and removals, so a failure here ends the run while the old
    // entries are still in their places. Loose files skip it in a dry run, or when the transfer
    // check has read their digests.
    if (archived ? !StageArchive()
                 : !m_options.dryRun && !TransferCheckReadsDigests(m_manifest, m_options.verify) && !StageFiles())
        return std::move(m_outcome);
    // RemoveVanished takes a path's absence from the entries as a removal, which is relied on only
    // when the manifest calls itself complete.
    if (m_manifest.complete) {
        // Moves go first: the old path of a moved entry may have no entry any more, and
        // RemoveVanished would take it away.
        PerformMoves();
        RemoveVanished();
    }
    if (!Stopped())
        PlaceIncoming();
    // The steps from here on run after a stop as well, so that folders already handled get their
    // modes and the receipt tells what was done. MarkApplied checks the end for itself.
    PlaceFromArchive();
    DropStagedLeft();
    FinishFolders();
    Finish();
    WriteReceiptOfRun();
    MarkApplied();
    return std::move(m_outcome);
}

bool CApplyJob::Prepare()
{
    // Refused holds for each early return below, except that an unusable manifest changes it to
    // TransferRefused. Done is set once all the checks have passed.
    m_outcome.end = ApplyOutcome::End::Refused;
    m_transfer.KeepFoldersOpen();
    m_target.KeepFoldersOpen();
    if (!m_transfer.Open(m_strTransfer)) {
        Error(m_strTransfer, FormatSystemError());
        return false;
    }
    if (!m_target.Open(m_strTarget)) {
        Error(m_strTarget, FormatSystemError());
        return false;
    }
    // Real paths are compared because a symbolic link could otherwise hide that one folder lies
    // inside the other.
    const CString transfer = RealPathAsFarAsItExists(m_strTransfer);
    const CString target = RealPathAsFarAsItExists(m_strTarget);
    if (transfer == target || IsBelowRoot(transfer.Str(), target.Str()) || IsBelowRoot(target.Str(), transfer.Str())) {
        Error(m_strTarget, u"the transfer folder and the target folder overlap (\"" + transfer + u"\", \"" + target +
                               u"\")");
        return false;
    }
    // The lock is held back from a dry run, which can therefore look at a folder while another
    // apply works on it.
    if (!m_options.dryRun && !m_target.TryLock()) {
        Error(m_strTarget, u"another apply is at work on this folder: " + FormatSystemError());
        return false;
    }
    const CString file = m_strTransfer + PATH_SEPARATOR + MANIFEST_NAME;
    CString problem;
    if (!ReadManifestFile(file, m_manifest, problem)) {
        m_outcome.end = ApplyOutcome::End::TransferRefused;
        Error(file, u"no usable manifest: " + problem);
        return false;
    }
    if (const auto wrong = FindWrongTarget(m_target, m_strTarget, m_manifest, m_options.targetMoved)) {
        Error(m_strTarget, *wrong);
        return false;  // refused, as m_outcome.end still says
    }
    // Comes after the manifest is read, since the need for a trash depends on its records.
    if (!PrepareTrash(target))
        return false;
    m_outcome.end = ApplyOutcome::End::Done;
    m_outcome.complete = m_manifest.complete;
    return true;
}

// Found or made before the target changes: without a trash on the target's
// volume nothing is taken away unasked.
bool CApplyJob::PrepareTrash(const CString& target)
{
    // Without records no entry can fit as AsRecorded, so RemoveVanished has nothing to do and
    // ClearWay renames what is in the way instead of replacing it. No trash is needed then.
    if (!m_options.trash || m_options.dryRun || m_manifest.records.empty())
        return true;
    m_strTargetReal = target;
    // From here on a set m_trash is what tells ClearWay, RemoveFolderIfEmptied and Dispose to use
    // the trash; while it is null, they delete.
    m_trash = std::make_unique<CTrash>(*m_options.trash);
    CString folder;
    CString problem;
    if (m_trash->Prepare(target, folder, problem))
        return true;
    Error(m_strTarget, u"what the apply replaces or removes cannot go to the trash: " + problem +
                           u". With --no-trash it is deleted instead");
    return false;
}

// Children before their folders: the records in reverse path order.
void CApplyJob::RemoveVanished()
{
    const ManifestTable<ManifestRecord>& records = m_manifest.records;
    // The test comes before the decrement, so k runs from size - 1 down to 0 and an empty table is
    // not entered. With "a" and "a/b" recorded, "a/b" goes first and may leave "a" empty.
    for (size_t k = records.size(); k-- > 0;) {
        if (Stopped())
            return;
        if (m_manifest.entries.Find(records.PathBytes(k)) == m_manifest.entries.npos)
            RemoveVanishedEntry(records[k]);
    }
}

void CApplyJob::RemoveVanishedEntry(const ManifestRecord& record)
{
    EntryStatus status;
    // No entry is passed, so AsIncoming cannot come back. After the two checks below, the target's
    // entry is as the record has it and may go.
    const Fit fit = FitOf(record.path, nullptr, &record, status);
    const CString shown = m_strTarget + PATH_SEPARATOR + record.path;
    if (fit == Fit::Missing || fit == Fit::Unreachable)
        return;  // gone already, or no longer inside the tree
    if (fit == Fit::Other) {
        m_outcome.kept.push_back(shown + u" - changed on the target since the snapshot: kept");
        return;
    }
    if (record.kind != ManifestKind::Folder) {
        RemoveEntry(record.path, false);
        return;
    }
    CString left;
    // False with an empty `left` means that the failure is already among the errors, so no second
    // line is written for it.
    if (!RemoveFolderIfEmptied(record.path, left) && !left.IsEmpty())
        m_outcome.kept.push_back(shown + u" - folder kept: it holds what the snapshot did not record or what changed since: " +
                                 left);
}

// In path order: each folder before what it holds. What lies below a
// folder that could not be put in place is left out, with its folder's line.
void CApplyJob::PlaceIncoming()
{
    const ManifestTable<ManifestEntry>& entries = m_manifest.entries;
    // The separator at the end keeps the match to whole names: "docs/" covers "docs/a" but not
    // "docs2".
    std::string leftOut;  // the folder whose entries are left out, with its separator
    for (size_t k = 0; k < entries.size(); ++k) {
        if (Stopped())
            return;
        if (!leftOut.empty() && entries.PathBytes(k).starts_with(leftOut))
            continue;
        leftOut.clear();
        const ManifestEntry entry = entries[k];
        if (m_stage[k] == Stage::Blocked)
            continue;  // named when it was staged
        // The result steers the loop for folders alone. A folder that succeeded is queued for its
        // final mode; a file that failed does not hold up the entries after it.
        if (!PlaceIncomingEntry(entry, k) && entry.kind == ManifestKind::Folder)
            leftOut = std::string(entries.PathBytes(k)) + '/';
        else if (entry.kind == ManifestKind::Folder)
            m_finishedFolders.push_back(k);
    }
}

// Returns whether the entry is ready for what comes below it, which matters to the caller just for
// folders.
bool CApplyJob::PlaceIncomingEntry(const ManifestEntry& entry, size_t index)
{
    if (entry.kind == ManifestKind::Mode)
        return SetModeOnly(entry);
    EntryStatus status;
    const std::optional<ManifestRecord> record = RecordAt(entry.path);
    const Fit fit = FitOf(entry.path, &entry, record ? &*record : nullptr, status);
    switch (fit) {
    // An entry already as the transfer brings it is not written again, so a rerun passes over what
    // an earlier run placed.
    case Fit::AsIncoming:
        if (CountsAsPlaced(entry))
            ++m_outcome.inPlace;
        return entry.kind != ManifestKind::Folder || OpenToWrites(entry, status);
    case Fit::Unreachable:
        Error(m_strTarget + PATH_SEPARATOR + entry.path, FormatSystemError());
        return false;
    case Fit::Missing:
        break;
    case Fit::AsRecorded:
    case Fit::Other:
        // True means that the path is free or holds a file or link that the placing may replace.
        if (!ClearWay(entry, fit, status))
            return false;
        break;
    }
    return Place(entry, index);
}

// A folder found in place takes what goes into it even when its mode would
// refuse that; it gets its exact mode at the end.
bool CApplyJob::OpenToWrites(const ManifestEntry& folder, const EntryStatus& status)
{
    // All three owner bits are needed. A folder with 0555 has 0500 of them, so it is set to 0755
    // for now and FinishFolders brings back the manifest's mode.
    if (m_options.dryRun || (status.permissions & kOwnerPermissions) == kOwnerPermissions)
        return true;
    if (m_target.SetFolderPermissions(folder.path, status.permissions | kOwnerPermissions))
        return true;
    Error(m_strTarget + PATH_SEPARATOR + folder.path, FormatSystemError());
    return false;
}

// Folders count when they take the place of an entry of another kind; the
// folders on the way of the others do not.
bool CApplyJob::CountsAsPlaced(const ManifestEntry& entry) const
{
    return entry.kind != ManifestKind::Folder || RecordAt(entry.path).has_value();
}

// Makes the path ready for Place. What fits its record may be replaced or removed; whatever else
// is found there is renamed, also when the transfer is incomplete.
bool CApplyJob::ClearWay(const ManifestEntry& entry, Fit fit, const EntryStatus& status)
{
    const bool incomingFolder = entry.kind == ManifestKind::Folder;
    const bool targetFolder = status.kind == EntryKind::Folder;
    if (fit == Fit::Other) {
        const CString reason = RecordAt(entry.path).has_value() ? u"changed on the target since the snapshot"
                                                    : u"made on the target where the transfer brings a new entry";
        return KeepAsConflict(entry.path, targetFolder, reason);
    }
    // Folder on folder has already matched as AsIncoming, so past this test exactly one of the two
    // sides is a folder.
    if (!incomingFolder && !targetFolder) {
        // The rename into place replaces a file or link in one step; the trash takes it just before.
        if (m_trash)
            m_replaced.insert(entry.path);
        return true;
    }
    // A change of kind: the old entry goes first, which an incomplete transfer never does.
    if (!m_manifest.complete) {
        m_outcome.kept.push_back(m_strTarget + PATH_SEPARATOR + entry.path +
                                 u" - left as it is: the transfer is incomplete, its change of kind waits for a "
                                 u"complete one");
        return false;
    }
    if (!targetFolder)
        return RemoveEntry(entry.path, false);
    CString left;
    if (RemoveFolderIfEmptied(entry.path, left))
        return true;
    // An empty `left` means that an error was recorded, and the entry is given up. Otherwise the
    // folder moves aside with all it still holds.
    return !left.IsEmpty() &&
           KeepAsConflict(entry.path, true, u"a folder that the transfer replaces holds what the snapshot did not record: " + left);
}

// Renames the target's entry within its own folder to the first free conflict name, so its content
// is neither copied nor deleted.
bool CApplyJob::KeepAsConflict(const CString& path, bool folder, const CString& reason)
{
    const CString parent = ParentOf(path);
    const CString name = NameOf(path);
    for (int attempt = 1; attempt <= kConflictAttempts; ++attempt) {
        // For "docs/a.txt" and attempt 2 this gives "docs/a (конфликт 2026-12-22 2).txt".
        const CString conflict = Join(parent, ConflictName(name.Str(), m_options.date.Str(), attempt, folder));
        EntryStatus status;
        if (m_target.Describe(conflict, status))
            continue;
        if (!m_options.dryRun && !m_target.Rename(path, conflict, false)) {
            // The name can be taken between Describe and Rename; the next attempt then tries
            // another number.
            if (GetLastError() == EEXIST)
                continue;
            Error(m_strTarget + PATH_SEPARATOR + path, FormatSystemError());
            return false;
        }
        // The entry is still on disk, so it is noted as gone for FitOf and for the listing of its
        // folder.
        if (m_options.dryRun)
            m_goneInDryRun.insert(path);
        if (!m_options.dryRun)
            m_receipt.conflicts.emplace_back(path, NameOf(conflict));
        m_outcome.conflicts.push_back(m_strTarget + PATH_SEPARATOR + path + u" - " + reason +
                                      u"; the target's version kept as " + NameOf(conflict));
        return true;
    }
    Error(m_strTarget + PATH_SEPARATOR + path, u"no free conflict name beside it");
    return false;
}

bool CApplyJob::Place(const ManifestEntry& entry, size_t index)
{
    // Counts go up as in a real run, but CountPlacedEntry leaves the receipt alone.
    if (m_options.dryRun) {
        if (CountsAsPlaced(entry)) {
            Plan((RecordAt(entry.path).has_value() ? u"replace " : u"place ") + entry.path);
            CountPlacedEntry(entry.path);
        } else {
            Plan(u"make folder " + entry.path);
        }
        return true;
    }
    const PlacementContext context = ContextFor(entry);
    CString failure;
    // Stays Failed unless a case below succeeds.
    Placement placement = Placement::Failed;
    switch (entry.kind) {
    case ManifestKind::Folder:
        if (MakeFolder(entry.path, entry.permissions)) {
            placement = Placement::Placed;
        } else {
            failure = m_strTarget + PATH_SEPARATOR + entry.path + u" - " + FormatSystemError();
        }
        break;
    case ManifestKind::File:
        // Staged content goes first. Otherwise a loose file comes straight from the transfer, and
        // a file from an archive is queued. A queued file leaves `failure` empty, so it is neither
        // an error nor counted here.
        if (m_stage[index] == Stage::Staged)
            placement = PlaceStaged(context, entry, failure);
        else if (m_manifest.archive.empty())
            placement = PlaceFile(context, entry, failure);
        else
            m_fromArchive.push_back(index);  // placed by PlaceFromArchive
        m_stage[index] = Stage::None;
        break;
    case ManifestKind::Link:
        placement = PlaceLink(context, entry, failure);
        break;
    case ManifestKind::Mode: break;  // SetModeOnly
    }
    // Blocked is reported as kept and does not prevent the applied mark; other failures become
    // errors, which do.
    if (!failure.IsEmpty())
        (placement == Placement::Blocked ? m_outcome.kept : m_outcome.errors).push_back(failure);
    const bool placed = placement == Placement::Placed;
    if (placed && CountsAsPlaced(entry))
        CountPlacedEntry(entry.path);
    return placed;
}

// The target's file gets the new mode only while it is as the snapshot saw
// it; one that changed since keeps its own.
bool CApplyJob::SetModeOnly(const ManifestEntry& entry)
{
    const CString shown = m_strTarget + PATH_SEPARATOR + entry.path;
    char octal[8];
    // The mask leaves at most four octal digits, so the text and its end fit the buffer: 0644
    // prints as "0644".
    std::snprintf(octal, sizeof octal, "%04o", static_cast<unsigned>(entry.permissions & 07777));
    const CString mode = CString::FromUtf8(octal);
    EntryStatus status;
    const std::optional<ManifestRecord> record = RecordAt(entry.path);
    // The order matters: `status` means something only after Describe succeeds, and `record` may
    // be read only once it is known to exist.
    if (!m_target.Describe(entry.path, status) || status.kind != EntryKind::File || !record ||
        !MatchesRecord(entry.path, *record, status)) {
        m_outcome.kept.push_back(shown + u" - left as it is: changed on the target since the snapshot, so its mode " +
                                 mode + u" is not set");
        return true;
    }
    // Tested before the dry run's plan line, so a mode that is already right is neither planned
    // nor counted as placed.
    if (status.permissions == entry.permissions) {
        ++m_outcome.inPlace;
        return true;
    }
    if (m_options.dryRun)
        Plan(u"set mode " + mode + u" " + entry.path);
    else if (!m_target.SetFilePermissions(entry.path, entry.permissions)) {
        // True in spite of the error, because nothing lies below a file that would have to be left
        // out.
        Error(shown, FormatSystemError());
        return true;
    }
    CountPlacedEntry(entry.path);
    return true;
}

// Made with the source's mode at once, the owner's bits added so that what
// goes into it is not refused: an apply killed before it ends leaves the
// folder with the mode it will have whenever the source's mode has them.
bool CApplyJob::MakeFolder(const CString& path, uint32_t permissions)
{
    const uint32_t writable = permissions | kOwnerPermissions;
    return m_target.MakeFolder(path) && m_target.SetFolderPermissions(path, writable);
}

// True when the folder is gone, or would be in a dry run. On false, `left` names what it still
// holds, or is empty when an error was recorded.
bool CApplyJob::RemoveFolderIfEmptied(const CString& path, CString& left)
{
    left.Empty();
    // Without a trash the removal itself is the test, as a folder with content refuses it. The
    // trash could take a full folder whole, so there the listing below has to decide first.
    if (!m_options.dryRun && !m_trash) {
        if (m_target.Remove(path, true)) {
            CountRemoved(path);
            return true;
        }
        const int error = GetLastError();
        // POSIX lets a system report a folder that is not empty with either code. Both lead on to
        // the listing, which finds the names to show.
        if (error != ENOTEMPTY && error != EEXIST) {
            Error(m_strTarget + PATH_SEPARATOR + path, FormatSystemError(error));
            return false;
        }
    }
    std::vector<CString> names;
    if (!m_target.List(path, names)) {
        Error(m_strTarget + PATH_SEPARATOR + path, FormatSystemError());
        return false;
    }
    // What a dry run has planned to remove is still listed on disk, so it is taken out here;
    // otherwise no folder would count as emptied.
    std::erase_if(names, [&](const CString& name) { return m_goneInDryRun.contains(Join(path, name)); });
    if (names.empty())
        return RemoveEntry(path, true);
    std::sort(names.begin(), names.end());
    for (size_t k = 0; k < names.size() && k < kNamesShown; ++k)
        left += (k ? u", " : u"") + names[k];
    // With 13 names left, ten are shown, followed by "and 3 more".
    if (names.size() > kNamesShown)
        left += u" and " + Number(names.size() - kNamesShown) + u" more";
    return false;
}

bool CApplyJob::RemoveEntry(const CString& path, bool folder)
{
    if (m_options.dryRun) {
        Plan(u"remove " + path);
        // Lets the folder above count as emptied later, and makes FitOf report this path as
        // missing.
        m_goneInDryRun.insert(path);
    } else {
        CString failure;
        if (!Dispose(path, folder, failure)) {
            m_outcome.errors.push_back(failure);
            return false;
        }
    }
    CountRemoved(path);
    return true;
}

// Hands the failure text back instead of recording it, since the placing functions also call this,
// through `displace`, and report failures their own way.
bool CApplyJob::Dispose(const CString& path, bool folder, CString& failure)
{
    const CString shown = m_strTarget + PATH_SEPARATOR + path;
    // With a trash in use, a failed move to it leaves the entry where it is; there is no falling
    // back to deletion.
    if (!m_trash) {
        if (m_target.Remove(path, folder))
            return true;
        failure = shown + u" - " + FormatSystemError();
        return false;
    }
    CString trashFolder;
    CString problem;
    if (!m_trash->Move(m_target, m_strTargetReal, path, trashFolder, problem)) {
        failure = shown + u" - left as it is: it cannot go to the trash (" + problem +
                  u"); with --no-trash it is deleted instead";
        return false;
    }
    ++m_outcome.trashed;
    // Keeps one pair of folder and count for each trash folder used: three entries sent to the
    // same one give a single pair with 3.
    const auto used = std::find_if(m_outcome.trash.begin(), m_outcome.trash.end(),
                                   [&](const auto& counted) { return counted.first == trashFolder; });
    if (used == m_outcome.trash.end())
        m_outcome.trash.emplace_back(trashFolder, 1);
    else
        ++used->second;
    return true;
}

void CApplyJob::CountPlacedEntry(const CString& path)
{
    ++m_outcome.placed;
    if (!m_options.dryRun)
        m_receipt.placed.push_back(path);
}

void CApplyJob::CountRemoved(const CString& path)
{
    ++m_outcome.removed;
    if (!m_options.dryRun)
        m_receipt.removed.push_back(path);
}

// Every folder of the transfer gets its mode, whether this run made it or
// found it (an apply killed before its end left some with the owner's bits
// added). Children before their folders: a folder without write permission
// must not refuse what goes into it.
void CApplyJob::FinishFolders()
{
    if (m_options.dryRun)
        return;
    // The indexes were added in entry order, parents first, so walking them backwards reaches the
    // children first.
    for (auto index = m_finishedFolders.rbegin(); index != m_finishedFolders.rend(); ++index) {
        const ManifestEntry folder = m_manifest.entries[*index];
        if (!m_target.SetFolderPermissions(folder.path, folder.permissions))
            Error(m_strTarget + PATH_SEPARATOR + folder.path, FormatSystemError());
    }
}

void CApplyJob::Finish()
{
    if (m_options.dryRun)
        return;
    // Brought by a copy of the transfer's content over the target by hand.
    EntryStatus status;
    if (m_target.Describe(MANIFEST_NAME, status) && status.kind == EntryKind::File)
        m_target.Remove(MANIFEST_NAME, false);
    // The flush comes before the receipt and the mark, and its failure is an error, so a transfer
    // is not marked as applied when its content may not have reached the disk.
    if (!m_target.FlushFileSystem())
        Error(m_strTarget, FormatSystemError());
}

// Before the mark: a transfer marked as applied always has its receipt.
void CApplyJob::WriteReceiptOfRun()
{
    if (m_options.dryRun)
        return;
    // A stop or a single error makes the receipt say that the run did not finish; lines about kept
    // entries do not.
    m_receipt.finished = m_outcome.end == ApplyOutcome::End::Done && m_outcome.errors.empty();
    m_receipt.complete = m_manifest.complete;
    m_receipt.date = m_options.now;
    m_receipt.target = m_strTarget;
    m_receipt.kept = m_outcome.kept;
    m_receipt.errors = m_outcome.errors;
    for (const auto& [folder, count] : m_outcome.trash)
        m_receipt.trash.emplace_back(count, folder);
    // The errors were copied just above, so this one appears in the outcome but not in a receipt.
    // It also keeps MarkApplied from setting the mark.
    if (const int error = WriteReceipt(m_strTransfer, m_receipt))
        Error(m_strTransfer + PATH_SEPARATOR + RECEIPT_NAME,
              u"the receipt of this apply could not be written, so the source will not learn what it did: " +
                  FormatSystemError(error));
}

// Only a whole apply: a rerun places what an interrupted or failed one left.
void CApplyJob::MarkApplied()
{
    if (m_options.dryRun || m_outcome.end != ApplyOutcome::End::Done || !m_outcome.errors.empty())
        return;
    if (const int error = MarkTransferApplied(m_strTransfer))
        Error(m_strTransfer + PATH_SEPARATOR + APPLIED_MARK_NAME,
              u"the transfer could not be marked as applied, so a copy into this folder will take it for pending: " +
                  FormatSystemError(error));
}

// Sorts the target's entry by what the apply may do with it. `entry` and `record` may each be
// null, which rules out the matching verdict; `status` is filled only when Describe succeeds.
CApplyJob::Fit CApplyJob::FitOf(const CString& path, const ManifestEntry* entry, const ManifestRecord* record,
                                EntryStatus& status)
{
    if (m_options.dryRun && m_goneInDryRun.contains(path))
        return Fit::Missing;
    if (!m_target.Describe(path, status)) {
        // A dry run leaves in place the entry of another kind that a folder on the way replaces.
        const bool missing = GetLastError() == ENOENT || (m_options.dryRun && GetLastError() == ENOTDIR);
        return missing ? Fit::Missing : Fit::Unreachable;
    }
    // Asked before the record: an entry that matches both needs no work, while AsRecorded would
    // have it replaced.
    if (entry && MatchesIncoming(path, *entry, status))
        return Fit::AsIncoming;
    if (record && MatchesRecord(path, *record, status))
        return Fit::AsRecorded;
    // Also the verdict when a digest could not be read, so in doubt the target's entry is kept.
    return Fit::Other;
}

bool CApplyJob::MatchesRecord(const CString& path, const ManifestRecord& record, const EntryStatus& status)
{
    if (!KindIs(record.kind, status.kind))
        return false;
    if (record.kind == ManifestKind::Folder)
        return true;
    // The record's size is compared as 32 bits, so a file of 4294967301 bytes (2^32 + 5) compares
    // as 5. Times are compared to the second.
    if (static_cast<uint32_t>(status.size) != record.size || status.modifiedSeconds != record.modifiedSeconds)
        return false;
    // A link's text is read in one call: its digest is always worth checking.
    if (!record.hasDigest || (!m_options.verify && record.kind != ManifestKind::Link))
        return true;
    unsigned char digest[16];
    // Compares the first RECORD_DIGEST_SIZE bytes of the digest, as many as a record is compared
    // by.
    return ReadEntryDigest(m_target, path, record.kind == ManifestKind::Link, digest, m_options.stop) &&
           std::memcmp(digest, record.digest, RECORD_DIGEST_SIZE) == 0;
}

bool CApplyJob::MatchesIncoming(const CString& path, const ManifestEntry& entry, const EntryStatus& status)
{
    if (!KindIs(entry.kind, status.kind))
        return false;
    // A folder matches whatever its mode is; OpenToWrites and FinishFolders see to that.
    if (entry.kind == ManifestKind::Folder)
        return true;
    if (status.size != entry.size)
        return false;
    if (entry.kind == ManifestKind::File) {
        if (status.modifiedSeconds != entry.modifiedSeconds || status.modifiedNanoseconds != entry.modifiedNanoseconds)
            return false;
        // Size and time are enough when they differ from the record's. When they do not, the old
        // file would pass as well, so its content has to be read.
        return TimeTellsApart(entry) || HoldsIncomingContent(path, entry);
    }
    CString here;
    return m_target.ReadLink(path, here) && here == entry.linkTarget;
}

// False for a change that kept size and last-write time (found by content):
// the target's old file then looks like the incoming one.
bool CApplyJob::TimeTellsApart(const ManifestEntry& entry) const
{
    const std::optional<ManifestRecord> record = RecordAt(entry.path);
    // If record and entry both have 1200 bytes and the same second, this is false. A different
    // size or second, or no file record at all, makes it true.
    return !record || record->kind != ManifestKind::File || record->size != static_cast<uint32_t>(entry.size) ||
           record->modifiedSeconds != entry.modifiedSeconds;
}

// Without a digest to tell, the file is placed again: the transfer's copy is right either way.
bool CApplyJob::HoldsIncomingContent(const CString& path, const ManifestEntry& entry)
{
    unsigned char digest[16];
    // All 16 bytes are compared here. A file that cannot be read counts as not holding the
    // content.
    return entry.hasDigest && ReadEntryDigest(m_target, path, false, digest, m_options.stop) &&
           std::memcmp(digest, entry.digest, sizeof digest) == 0;
}

std::optional<ManifestRecord> CApplyJob::RecordAt(const CString& path) const
{
    const size_t found = m_manifest.records.Find(path.ToFileName());
    return found == m_manifest.records.npos ? std::nullopt : std::optional(m_manifest.records[found]);
}

// Once the run is interrupted it stays so, and the caller's `stop` is not asked again. Without a
// `stop` function the run cannot be interrupted here.
bool CApplyJob::Stopped()
{
    if (m_outcome.end == ApplyOutcome::End::Interrupted)
        return true;
    if (!m_options.stop || !m_options.stop())
        return false;
    m_outcome.end = ApplyOutcome::End::Interrupted;
    return true;
}

PlacementContext CApplyJob::ContextFor(const ManifestEntry& entry)
{
    // The path is captured by copy because the callback may be called after the entry is gone;
    // `this` is captured too, so the context must not outlive the job.
    PlacementContext context{m_transfer, m_target, m_strTransfer, m_strTarget, [this] { return Stopped(); },
                             [this, path = entry.path](uint64_t bytes) { CountPlaced(path, bytes); }, {}};
    // Set just for paths that ClearWay found unchanged while a trash is in use. The old entry is a
    // file or a link there, hence the false for `folder`.
    if (m_replaced.contains(entry.path))
        context.displace = [this](const CString& path, CString& failure) { return Dispose(path, false, failure); };
    return context;
}

void CApplyJob::CountPlaced(const CString& path, uint64_t bytes)
{
    // `bytes` is the amount added since the last call, while the progress function gets the
    // running sum.
    m_nBytesDone += bytes;
    if (m_options.progress)
        m_options.progress(m_nBytesDone, m_nBytesTotal, path);
}

// Does not end the run by itself, but one line here is enough to keep the transfer from being
// marked as applied.
void CApplyJob::Error(const CString& path, const CString& reason) { m_outcome.errors.push_back(path + u" - " + reason); }

void CApplyJob::Plan(const CString& line) { m_outcome.plan.push_back(line); }
