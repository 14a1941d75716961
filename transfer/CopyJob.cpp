/*
 * Runs the copy from the cut of the list to the manifest. Run clears old results, takes hold of
 * the destination, settles what the medium can hold, removes what earlier copies left and then
 * carries the list. CopyListed sends an entry on as a mode, a link or a file; outside an archive a
 * file passes through CarryVersion, WriteOne, CopyBlocks and FinishCopy, under a temporary name
 * until it is complete. What arrived gathers in m_arrived for the manifest, and errors go through
 * AddError. Folder permissions, scripts, manifest and flush follow in that order, also after a
 * stop.
 */
#include "transfer/CopyJob.h"

#include <algorithm>
#include <optional>

#include "engine/ReservedNames.h"
#include "engine/RootPath.h"
#include "engine/platform/BirthTime.h"
#include "engine/platform/CFile.h"
#include "engine/platform/FileSystem.h"
#include "engine/platform/SystemError.h"
#include "store/FileDigest.h"
#include "store/Md5.h"
#include "transfer/BlockHasher.h"
#include "transfer/CopyJournal.h"
#include "transfer/CopyLeftovers.h"
#include "transfer/DeletionScript.h"
#include "transfer/ManifestOfCopy.h"
#include "transfer/MediumErrors.h"
#include "transfer/NewFolders.h"
#include "transfer/PartialTransfer.h"
#include "transfer/TransferArchive.h"
#include "transfer/TransferChecks.h"
#include "transfer/WriteBackQueue.h"

CString FolderCreationText(int code)
{
    switch (code) {
    case ERROR_PATH_NOT_FOUND:
        return u"The system cannot find the path pointed to by pszPath. The path may contain an invalid entry.";
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return u"The directory exists.";
    case ERROR_BAD_PATHNAME:
        return u"The pszPath parameter was set to a relative path.";
    case ERROR_FILENAME_EXCED_RANGE:
        return u"The path pointed to by pszPath is too long.";
    case ERROR_CANCELLED:
        return u"The user canceled the operation.";
    default:
        return u"Ошибка при создании директории";
    }
}

namespace {

constexpr uint32_t kSpecialBits = 0x04;
constexpr uint32_t kFolderOrLinkBits = 0x10 | 0x400;

}  // namespace

// Gives null for a position that carries nothing: an index outside the table, or an entry with bit
// 0x04 but neither of the folder and link bits. Attributes 0x04 are left out, 0x404 are kept.
// CopyListed counts null as success and PrepareTotals leaves it out of the total.
const CAttributes* CopiedEntry(const WorkerState& state, int position)
{
    const int index = state.m_CopyList[position];
    if (index < 0 || index >= state.m_SourceItems.GetSize())
        return nullptr;
    const CAttributes& item = state.m_SourceItems[index];
    const bool special = (item.m_dwAttributes & kSpecialBits) != 0 && (item.m_dwAttributes & kFolderOrLinkBits) == 0;
    return special ? nullptr : &item;
}

// A changed mode moves no content, so counting its size would leave the total progress short of
// its end.
uint64_t CarriedBytes(const CAttributes& item) { return item.m_bChanged == CHANGED_MODE ? 0 : item.m_nSize; }

CCopyJob::CCopyJob(const JobContext& job) : m_job(job) {}

CCopyJob::~CCopyJob() = default;

// Returns m_nCopied, which grows as files, links and modes are carried. A refused copy returns 0
// early with m_bCopyRefused set; past that point even a failed or stopped copy goes on to the
// manifest, which then marks it incomplete.
int CCopyJob::Run()
{
    m_job.state.m_Errors.RemoveAll();
    m_job.state.m_nCopied = 0;
    m_job.state.m_nKept = 0;
    m_job.state.m_bCopyRefused = false;
    m_job.state.m_bTransferComplete = false;
    m_job.state.m_nApplyOnly = 0;
    m_job.state.m_TransferNames.clear();
    m_job.state.m_EmptyFolders.clear();
    m_job.state.m_ArchiveParts.clear();
    m_job.state.m_CopyPart = {};
    // Which entries travel is decided first: the checks count this part's room.
    std::optional<CString> refusal;
    if (m_job.options.m_CopyLimit.IsSet())
        refusal = CutToCopyLimit(m_job.state, m_job.options.m_CopyLimit, m_job.path);
    CDestinationHold hold;
    if (refusal || (refusal = hold.Acquire(m_job.state, m_job.options, m_job.path))) {
        AddError(*refusal);
        m_job.state.m_bCopyRefused = true;
        m_job.control.Post(WM_WORKER_COUNT, -1, REPORT_COPY);
        return 0;
    }
    m_pHold = &hold;
    RemoveTemporaryLeftovers(m_job.path, m_job.state.m_Errors);
    m_traits = ProbeMedium(m_job.path);
    if (m_job.options.m_bOneFile) {
        // The archive holds everything; only its own size meets the medium's limit.
        m_nArchiveLimit = m_traits.largestFile;
        // Only the name and sizeKnown are taken over; the other traits fall back to their
        // defaults, since the medium's limits no longer apply to single entries.
        MediumTraits archive;
        archive.typeName = m_traits.typeName;
        archive.sizeKnown = m_traits.sizeKnown;
        m_traits = archive;
    }
    m_names.Assign(m_job.state.m_SourceItems, m_traits);
    // Parts end on whole blocks, rounded down but never below one: a part size of 1 MiB gives 8
    // blocks, while 100000 bytes would give 0 and become 1.
    if (m_traits.largestFile != 0)
        m_nPartBlocks = std::max<uint64_t>(PartSize(m_traits.largestFile) / COPY_BLOCK, 1);
    // A second block lets the hasher work on one while the next is copied;
    // a file that changed since the walk is hashed whatever the setting.
    m_pBuffers = std::make_unique<unsigned char[]>(2 * COPY_BLOCK);
    // Found before the two removals below, which get these paths in order to spare them.
    FindKeptFiles();
    const std::set<CString> kept = KeptPaths();
    RemoveUnfinishedTransfer(m_job.path, m_job.state.m_Errors, kept);
    RemovePreviousTransfer(m_job.path, m_job.state.m_Errors, kept);
    m_newFolders = NewSourceFolders(m_job.state);
    std::erase_if(m_newFolders, [this](int folder) { return m_job.state.m_Kept.NotYet(folder); });
    StartJournal();
    WritePlan();
    m_progressClock.Renew();
    m_nameClock.Renew();
    m_bDigests = m_job.options.m_bChecksums;
    m_pWriteBack = std::make_unique<CWriteBackQueue>();
    m_folderReady.assign(static_cast<size_t>(m_job.state.m_SourceItems.GetSize()), false);
    m_folderTried.assign(m_folderReady.size(), false);
    PrepareTotals();
    m_job.control.Post(WM_WORKER_COUNT, 0, REPORT_COPY);

    // A tree or archive that cannot be opened skips the copying only; the steps after it still
    // run, and the manifest is then written as incomplete.
    bool complete = OpenTransfer() && (!m_job.options.m_bOneFile || OpenArchive()) && CopyAll();
    MakeNewFolders();
    ApplyFolderPermissions();
    // FinishArchive stands first in the &&, so that it runs for an incomplete copy too.
    if (m_job.options.m_bOneFile)
        complete = FinishArchive() && complete;
    // Ended here, ahead of the flush. The hasher goes before the buffers, because it reads from
    // them.
    m_pWriteBack.reset();
    m_pHasher.reset();
    m_pBuffers.reset();
    // Set before the scripts: an incomplete transfer holds back their deletions.
    m_job.state.m_bTransferComplete = complete;
    NoteForScripts();
    // The plan's room is the manifest's, on a medium that filled up too.
    const CString plan = m_job.path + PATH_SEPARATOR + PLAN_NAME;
    if (PathFileExists(plan) && !RemoveFile(plan))
        AddError(plan + u" - " + FormatSystemError());
    if (m_job.options.m_bDeleteScript)
        CDeletionScripts(m_job).Write();
    // A copy with error lines is marked incomplete: the apply on the target then removes nothing.
    const bool whole = complete && m_job.state.m_Errors.IsEmpty();
    // The journal is removed only after a whole copy whose manifest was written; in other cases it
    // stays on the medium.
    if (!WriteCopyManifest(m_job.Results(), m_arrived, m_newFolders, [this](int index) { return DestinationOf(index); },
                           whole, MANIFEST_NAME, m_archiveParts))
        AddError(m_job.path + PATH_SEPARATOR + MANIFEST_NAME + u" - " + FormatSystemError());
    else if (whole && !m_journal.Remove())
        AddError(m_job.path + PATH_SEPARATOR + JOURNAL_NAME + u" - " + FormatSystemError());
    // Everything written above, the manifest included, comes before the flush; the journal is
    // marked as synced only when that succeeds.
    if (!hold.Flush())
        AddError(m_job.path + u" - " + FormatSystemError());
    else
        m_journal.MarkSynced();
    hold.Release();
    m_pHold = nullptr;
    m_job.control.Post(WM_WORKER_COUNT, -1, REPORT_COPY);
    m_job.control.Post(WM_WORKER_PROGRESS, -1, REPORT_COPY);
    return m_job.state.m_nCopied;
}

bool CCopyJob::OpenTransfer()
{
    m_transferTree.KeepFoldersOpen();
    m_sourceTree.KeepFoldersOpen();
    if (!m_transferTree.Open(m_job.path)) {
        AddError(m_job.path + u" - " + FormatSystemError());
        return false;
    }
    return true;
}

// An entry that fails does not end the loop, and the call stands first in the && so that later
// entries are still tried. True needs each entry to arrive and the end to be reached: with three
// entries, a stop during the second leaves k at 2 and gives false, while a stop during the third
// leaves k at 3 and can still give true.
bool CCopyJob::CopyEach(int first, int end)
{
    bool arrived = true;
    int k = first;
    while (k < end && !m_job.control.StopRequested()) {
        arrived = CopyListed(k) && arrived;
        SyncJournalWhenDue();
        ++k;
        if (m_job.control.StopRequested())
            break;
    }
    return arrived && k == end;
}

void CCopyJob::PrepareTotals()
{
    m_nTotal = 0;
    m_nDone = 0;
    m_totalValue.Reset();
    for (int k = 0; k < m_job.state.m_CopyList.GetSize(); ++k) {
        const CAttributes* item = CopiedEntry(m_job.state, k);
        if (item && !m_kept.contains(m_job.state.m_CopyList[k]))
            m_nTotal += CarriedBytes(*item);
    }
}

// True also covers an entry with nothing to carry and one kept from before. Otherwise the source
// is described anew, because it may have changed since the walk, and it must still be of the
// listed kind.
bool CCopyJob::CopyListed(int position)
{
    if (!CopiedEntry(m_job.state, position))
        return true;  // nothing here to carry
    const int index = m_job.state.m_CopyList[position];
    if (TakeKept(index))
        return true;
    Place place;
    place.source = m_job.state.m_SourceItems[index].GetPath();
    place.destination = DestinationOf(index);
    place.slash = place.destination.ReverseFind(PATH_SEPARATOR);
    // ReverseFind gives -1 for a path without a separator and 0 for an entry right below the
    // system's root; neither leaves a folder part to work with.
    if (place.slash <= 0) {
        AddError(place.destination + u" - неправильный путь к файлу");
        return false;
    }
    place.sourceRelative = PathBelowRoot(index);
    EntryStatus status;
    // The source root is opened with the first entry: a root that cannot be is named with each.
    const bool rooted = m_sourceTree.IsOpen() || m_sourceTree.Open(m_job.state.m_Source.m_strPath);
    if (!rooted || !m_sourceTree.Describe(place.sourceRelative, status)) {
        AddError(place.source + u" " + FormatSystemError());
        return false;
    }
    if (m_job.state.m_SourceItems[index].m_bChanged == CHANGED_MODE)
        return CarryMode(index, place, status);
    const bool link = m_job.state.m_SourceItems[index].IsLink();
    if (status.kind != (link ? EntryKind::Link : EntryKind::File)) {
        AddError(place.source + u" - " + CHANGED_KIND_TEXT);
        return false;
    }
    return link ? CopyLink(index, place, status) : CopyFile(index, place);
}

// The target has the content: the manifest carries the mode alone.
bool CCopyJob::CarryMode(int index, const Place& place, const EntryStatus& status)
{
    if (status.kind != EntryKind::File) {
        AddError(place.source + u" - " + CHANGED_KIND_TEXT);
        return false;
    }
    ++m_job.state.m_nCopied;
    ManifestEntry facts;
    facts.kind = ManifestKind::Mode;
    facts.size = status.size;
    facts.modifiedSeconds = status.modifiedSeconds;
    facts.modifiedNanoseconds = status.modifiedNanoseconds;
    facts.permissions = status.permissions;
    AddArrived(index, std::move(facts));
    return true;
}

// Repeats the copy only while the source changes; other failures were named further down and end
// it at once. A stop ends it without an error line.
bool CCopyJob::CopyFile(int index, const Place& place)
{
    StartFileReports(place.source);
    for (int attempt = 0; attempt < COPY_READ_ATTEMPTS; ++attempt) {
        const BlockEnd end = CarryVersion(index, place);
        if (end != BlockEnd::Changed)
            return end == BlockEnd::Whole;
        RestartFileProgress();
    }
    AddError(place.source + u" - " + CHANGED_WHILE_READ_TEXT);
    return false;
}

// Makes one attempt with its own open file, description and digest, so nothing of a changed
// version reaches the next. NoteCarried runs only for a whole copy: until then the table's size,
// time and digest stay as they were.
BlockEnd CCopyJob::CarryVersion(int index, const Place& place)
{
    CAttributes& item = m_job.state.m_SourceItems[index];
    CFile input;
    FileVersion version;
    // Never through a link that took the file's place since it was described.
    if (!input.Open(m_sourceTree, place.sourceRelative, place.source, CFile::modeRead | CFile::modeNoFollow) ||
        !input.Describe(version)) {
        AddError(place.source + u" " + FormatSystemError());
        return BlockEnd::ReadFailed;
    }
    std::optional<CMd5> digest;
    if (NeedsDigest(item, version))
        digest.emplace();
    if (!MakeFolderOf(index, place))
        return BlockEnd::WriteFailed;
    uint64_t parts = 0;
    const BlockEnd end = m_pArchive ? WriteMember(input, place, version, item, digest ? &*digest : nullptr)
                                    : WriteFileOrParts(input, place, version, item, digest ? &*digest : nullptr, parts);
    if (end != BlockEnd::Whole)
        return end;
    unsigned char carried[DIGEST_SIZE];
    if (digest)
        digest->Final(carried);
    NoteCarried(index, version, digest ? carried : nullptr, parts);
    return BlockEnd::Whole;
}

// Expects a whole copy. A digest taken merely because the version was recent can go to the
// journal, but enters the table only with checksums on or over an older digest.
void CCopyJob::NoteCarried(int index, const FileVersion& version, const unsigned char* digest, uint64_t parts)
{
    CAttributes& item = m_job.state.m_SourceItems[index];
    ++m_job.state.m_nCopied;
    // The table describes the version carried, whatever the walk saw.
    item.m_nSize = version.size;
    item.m_tModified = version.modifiedSeconds;
    // Without checksums only a digest that was there is brought up to date.
    if (digest && (m_bDigests || item.HasDigest()))
        std::copy(digest, digest + DIGEST_SIZE, item.m_Digest);
    ManifestEntry facts;
    facts.kind = ManifestKind::File;
    facts.size = version.size;
    facts.modifiedSeconds = version.modifiedSeconds;
    facts.modifiedNanoseconds = version.modifiedNanoseconds;
    facts.createdSeconds = version.createdSeconds;
    facts.createdNanoseconds = version.createdNanoseconds;
    facts.permissions = version.permissions;
    facts.parts = static_cast<uint32_t>(parts);
    // The journal takes the digest just made, else the one in the table, else none; it needs the
    // facts before they are moved away below.
    if (!m_pArchive)
        JournalArrived(index, facts, digest ? digest : (item.HasDigest() ? item.m_Digest : nullptr));
    AddArrived(index, std::move(facts));
}

// Wider than RecordsNeedDigest: a recent version gets a digest even with checksums off, and
// CopyBlocks then reads it through the buffers.
bool CCopyJob::NeedsDigest(const CAttributes& item, const FileVersion& version) const
{
    // A version changed of late is hashed for the second read to be checked against.
    return RecentlyChangedVersion(version) || RecordsNeedDigest(item, version, m_bDigests);
}

BlockEnd CCopyJob::WriteFileOrParts(CFile& input, const Place& place, FileVersion& version,
                                              CAttributes& item, CMd5* digest, uint64_t& parts)
{
    m_nBlockLimit = 0;
    if (PartCount(version.size, m_traits.largestFile) == 0)
        return WriteOne(input, place.destination, place.slash, version, item, digest);
    m_nBlockLimit = m_nPartBlocks;
    // Too large for the medium: parts of whole blocks, which apply joins.
    BlockEnd end;
    // The input stays open and the digest runs on, so each part continues where the last one
    // ended: with a limit of 8 blocks, a file of 20 becomes parts 1 and 2 of 8 blocks and part 3
    // of 4.
    do {
        ++parts;
        end = WriteOne(input, PartPath(place.destination, parts), place.slash, version, item, digest);
    } while (end == BlockEnd::PartFull);
    if (end != BlockEnd::Whole) {
        // Earlier parts already have their final names and are removed here; the failed one was
        // left to WriteOne, hence part < parts.
        for (uint64_t part = 1; part < parts; ++part)
            m_transferTree.Remove(BelowTransfer(PartPath(place.destination, part)), false);
    }
    return end;
}

// Writes one file or one part under a temporary name. PartFull counts as success here: that part
// is closed and renamed like a whole file, and the caller goes on with the next.
BlockEnd CCopyJob::WriteOne(CFile& input, const CString& destination, int slash, FileVersion& version,
                                      const CAttributes& item, CMd5* digest)
{
    const CString temporary = TemporaryPathOf(destination, slash);
    CFile output;
    if (!output.Open(m_transferTree, BelowTransfer(temporary), temporary,
                     CFile::modeCreate | CFile::modeWrite | CFile::modeNoFollow)) {
        AddError(destination + u" - " + MediumErrorText(MediumStep::MakeEntry, GetLastError()));
        return BlockEnd::WriteFailed;
    }
    int error = 0;
    const BlockEnd end =
        FinishCopy(input, output, CopyBlocks(input, output, item, digest, error), version, digest, error);
    if (end != BlockEnd::Whole && end != BlockEnd::PartFull) {
        output.Abort();
        DropTemporary(end, error, input.GetFilePath(), destination, temporary);
        return end;
    }
    if (!PutInPlace(temporary, destination))
        return BlockEnd::WriteFailed;
    m_pWriteBack->Add(destination);
    return end;
}

// A failure passes straight through. The description is compared only at the end of the file, so
// for a split file the last part answers for the parts before it, and WriteFileOrParts removes
// those when the end is Changed.
BlockEnd CCopyJob::FinishCopy(CFile& source, CFile& target, BlockEnd end, const FileVersion& version,
                                        const CMd5* digest, int& error)
{
    if (end != BlockEnd::Whole && end != BlockEnd::PartFull)
        return end;
    FileVersion now;
    if (end == BlockEnd::Whole && !source.Describe(now)) {
        error = GetLastError();
        return BlockEnd::ReadFailed;
    }
    if (end == BlockEnd::Whole && now != version)
        return BlockEnd::Changed;
    if (end == BlockEnd::Whole && digest && RecentlyChangedVersion(version)) {
        if (const auto same = ReadsTheSame(source, *digest, error); !same)
            return same.has_value() ? BlockEnd::Changed : BlockEnd::ReadFailed;
    }
    try {
        // Without permission bits on the medium none are asked for. Closing can still fail, and
        // does so before the rename.
        const std::optional<uint32_t> permissions =
            m_traits.holdsModes ? std::optional(version.permissions) : std::nullopt;
        target.Close(permissions, version.modifiedSeconds, version.modifiedNanoseconds);
    } catch (const CFileException& failure) {
        error = failure.m_nError;
        return BlockEnd::WriteFailed;
    }
    return end;
}

// Takes the digest by value: Final ends a digest, and CarryVersion still has to finish its own.
// Gives no value, with error set, when the source cannot be read again.
std::optional<bool> CCopyJob::ReadsTheSame(CFile& source, CMd5 digest, int& error)
{
    unsigned char first[DIGEST_SIZE];
    unsigned char second[DIGEST_SIZE];
    digest.Final(first);
    try {
        source.Rewind();
    } catch (const CFileException& failure) {
        error = failure.m_nError;
        return std::nullopt;
    }
    // The read reuses the copy's buffer, which is free because CopyBlocks waits for the hasher
    // before it returns.
    if ((error = GetOpenFileDigest(source, second, m_pBuffers.get(), {})) != 0)
        return std::nullopt;
    return std::equal(first, first + DIGEST_SIZE, second);
}

void CCopyJob::AddArrived(int index, ManifestEntry facts) { m_arrived.push_back({index, std::move(facts)}); }

// The target text stands in for content: its length in file-name bytes becomes the size in the
// table and the manifest, so a target of 12 ASCII letters counts as 12. The link is read, not
// followed.
bool CCopyJob::CopyLink(int index, const Place& place, const EntryStatus& status)
{
    CAttributes& item = m_job.state.m_SourceItems[index];
    CString target;
    if (!m_sourceTree.ReadLink(place.sourceRelative, target)) {
        AddError(place.source + u" " + FormatSystemError());
        return false;
    }
    StartFileReports(place.source);
    if (m_pArchive) {
        if (!MakeFolderOf(index, place) || !AddLinkMember(place, target, status))
            return false;
    } else if (m_traits.holdsLinks) {
        // A medium without links carries the link in the manifest alone.
        if (!MakeFolderOf(index, place))
            return false;
        const CString temporary = TemporaryPathOf(place.destination, place.slash);
        if (!m_transferTree.MakeLink(target, BelowTransfer(temporary), status.modifiedSeconds,
                                     status.modifiedNanoseconds)) {
            AddError(place.destination + u" - " + MediumErrorText(MediumStep::MakeLink, GetLastError()));
            m_transferTree.Remove(BelowTransfer(temporary), false);  // made, but without its time
            return false;
        }
        if (!PutInPlace(temporary, place.destination))
            return false;
    }
    ++m_job.state.m_nCopied;
    const std::string text = target.ToFileName();
    AddProgress(item, text.size());
    item.m_nSize = text.size();
    item.m_tModified = status.modifiedSeconds;
    if (m_bDigests && !item.HasDigest()) {
        CMd5 md5;
        md5.Update(text.data(), text.size());
        md5.Final(item.m_Digest);
    }
    ManifestEntry facts;
    facts.kind = ManifestKind::Link;
    facts.size = text.size();
    facts.modifiedSeconds = status.modifiedSeconds;
    facts.modifiedNanoseconds = status.modifiedNanoseconds;
    facts.linkTarget = target;
    if (m_traits.holdsLinks)
        facts.transferPath = place.destination;  // held on the medium too
    // Where the system keeps none, the creation time stays unknown.
    ReadBirthTime(place.source, facts.createdSeconds, facts.createdNanoseconds);
    AddArrived(index, std::move(facts));
    return true;
}

void CCopyJob::StartFileReports(const CString& source)
{
    m_job.control.Post(WM_WORKER_PROGRESS, 0, REPORT_COPY);
    m_fileValue.Reset();
    m_nFileDone = 0;
    // A path longer than the limit is not reported at all; an empty name means nothing is pending.
    m_pendingName = source.GetLength() <= REPORT_PATH_MAX ? source : CString();
    PostPendingName();
}

// Takes back from the total what this attempt added, since the next one reads from the start: with
// 10 MB done, 3 of them from this file, the total returns to 7.
void CCopyJob::RestartFileProgress()
{
    m_nDone -= m_nFileDone;
    m_nFileDone = 0;
    m_fileValue.Reset();
}

// Names are paced by a clock of their own. One that is not due stays pending for AddProgress to
// post, or is replaced when the next file starts, so short files may pass unnamed.
void CCopyJob::PostPendingName()
{
    if (m_pendingName.IsEmpty() || !m_nameClock.Due(PACE_RECORDS_MS))
        return;
    m_job.control.PostFile(m_pendingName);
    m_pendingName = CString();
}

CString CCopyJob::BelowTransfer(const CString& destination) const
{
    return ::PathBelowRoot(destination, m_job.path);
}

int CCopyJob::ParentOf(int index) const
{
    const int parent = m_job.state.m_SourceItems[index].m_nParent;
    return parent < index ? parent : -1;  // a parent always stands before its entries
}

bool CCopyJob::MakeFolderOf(int index, const Place& place)
{
    // The folders on the way that this job has not yet seen in place, innermost first.
    std::vector<int> unseen;
    // Stops at the first folder known to be ready, whose own parents were marked with it or before
    // it.
    for (int parent = ParentOf(index); parent >= 0 && !m_folderReady[parent]; parent = ParentOf(parent)) {
        unseen.push_back(parent);
        m_folderTried[parent] = true;
    }
    if (unseen.empty())
        return true;
    if (m_pArchive) {
        for (const int parent : unseen)
            m_folderReady[parent] = true;
        return AddFolderMembers(std::vector<int>(unseen.rbegin(), unseen.rend()));
    }
    // A link on the way (an earlier copy carried a link where the source now
    // has a folder, or something swapped one in) is replaced, never followed.
    const CString folder = place.destination.Left(place.slash);
    int made = 0;
    if (!m_transferTree.MakeFolders(BelowTransfer(folder), made)) {
        AddError(folder + u" - " + FolderCreationText(FolderCreationCode(GetLastError())));
        return false;
    }
    // The folders made are the innermost ones; to be given their sources' permissions at the end.
    const size_t madeHere = std::min<size_t>(static_cast<size_t>(made), unseen.size());
    // unseen runs from inner to outer, so its reversed end holds the inner folders. For a/b/c with
    // only a present, made is 2 and b, then c, are added; a keeps the permissions it had.
    m_createdFolders.insert(m_createdFolders.end(), unseen.rend() - static_cast<long>(madeHere), unseen.rend());
    // Marked only after success, so that after a failure the next entry in the folder tries again.
    for (const int parent : unseen)
        m_folderReady[parent] = true;
    return true;
}

// At the end, children before parents: a folder without write permission
// must not refuse the files that go into it.
void CCopyJob::ApplyFolderPermissions()
{
    if (!m_traits.holdsModes || m_pArchive) {
        m_createdFolders.clear();  // the manifest carries them
        return;
    }
    // MakeFolderOf adds outer folders first, hence the walk from the back.
    for (auto folder = m_createdFolders.rbegin(); folder != m_createdFolders.rend(); ++folder) {
        EntryStatus status;
        if (!m_sourceTree.Describe(PathBelowRoot(*folder), status) || status.kind != EntryKind::Folder)
            continue;  // gone or changed since: the folder keeps what it was given
        const CString destination = DestinationOf(*folder);
        if (!m_transferTree.SetFolderPermissions(BelowTransfer(destination), status.permissions))
            AddError(destination + u" - " + FormatSystemError());
    }
    m_createdFolders.clear();
}

// sourceRelative stays empty: the two helpers given this place use only the full source path, for
// their texts.
CarryPlace CCopyJob::CarryPlaceOf(const CString& source, const CString& destination, const CString& temporary) const
{
    CarryPlace place;
    place.source = source;
    place.destination = destination;
    place.destinationRelative = BelowTransfer(destination);
    place.temporary = temporary;
    place.temporaryRelative = BelowTransfer(temporary);
    return place;
}

bool CCopyJob::PutInPlace(const CString& temporary, const CString& destination)
{
    std::vector<CString> lines;
    const bool placed = ::PutInPlace(m_transferTree, CarryPlaceOf({}, destination, temporary), lines);
    AddErrors(lines);
    return placed;
}

void CCopyJob::DropTemporary(BlockEnd end, int error, const CString& source, const CString& destination,
                             const CString& temporary)
{
    std::vector<CString> lines;
    ::DropTemporary(m_transferTree, CarryPlaceOf(source, destination, temporary), end, error, m_traits.sizeKnown,
                    lines);
    AddErrors(lines);
}

// Copies from the source's current position until the file ends, the part is full, a stop comes or
// a block fails. A block shorter than COPY_BLOCK marks the end: 300000 bytes come as 131072,
// 131072 and 37856, while without a limit a file of exactly one block needs a second, empty one.
BlockEnd CCopyJob::CopyBlocks(CFile& source, CFile& target, const CAttributes& item, CMd5* digest,
                                        int& error)
{
    // Every block handed to the hasher is hashed before the digest is used or dropped.
    struct HashedOnExit {
        CBlockHasher* hasher;
        ~HashedOnExit()
        {
            if (hasher)
                hasher->Wait();
        }
    } const hashed{digest ? &Hasher() : nullptr};
    // Without a digest the bytes need not pass through this process.
    bool inKernel = digest == nullptr;
    int current = 0;
    uint64_t blocks = 0;
    for (;;) {
        unsigned char* const buffer = m_pBuffers.get() + current * COPY_BLOCK;
        size_t got = 0;
        if (const auto failed = MoveBlock(source, target, buffer, inKernel, got, error))
            return *failed;
        if (digest) {
            // Add returns only once the block before is hashed, so the other buffer is free for
            // the next read: block 0 uses the first, block 1 the second, block 2 the first again.
            hashed.hasher->Add(*digest, buffer, got);
            current ^= 1;
        }
        const bool atEnd = got < COPY_BLOCK;
        // A stop seen after the last block leaves a whole file; the file
        // loop sees the stop right after it.
        if (m_job.control.StopRequested() && !atEnd)
            return BlockEnd::Stopped;
        AddProgress(item, got);
        if (atEnd)
            return BlockEnd::Whole;
        // Blocks are counted afresh in each call, that is for each part; 0 switches the limit off.
        if (m_nBlockLimit != 0 && ++blocks == m_nBlockLimit)
            return BlockEnd::PartFull;
    }
}

// No value means the block was moved and got holds its size; otherwise the value is the failure
// and error its code.
std::optional<BlockEnd> CCopyJob::MoveBlock(CFile& source, CFile& target, unsigned char* buffer,
                                                      bool& inKernel, size_t& got, int& error)
{
    if (inKernel) {
        bool refused = false;
        got = target.TransferFrom(source, COPY_BLOCK, refused);
        if (!refused)
            return std::nullopt;
        // The refusal is remembered for the rest of this CopyBlocks call. What the system already
        // moved counts: after 50000 bytes, reading asks for the other 81072, so the block can
        // still come out full.
        inKernel = false;
    }
    size_t read = 0;
    try {
        read = source.Read(buffer, COPY_BLOCK - got);
    } catch (const CFileException& failure) {
        error = failure.m_nError;
        return BlockEnd::ReadFailed;
    }
    try {
        target.Write(buffer, read);
    } catch (const CFileException& failure) {
        error = failure.m_nError;
        return BlockEnd::WriteFailed;
    }
    got += read;
    return std::nullopt;
}

// Started with the first file that needs a digest and kept for the later ones, so a copy without
// digests has no hashing thread.
CBlockHasher& CCopyJob::Hasher()
{
    if (!m_pHasher)
        m_pHasher = std::make_unique<CBlockHasher>();
    return *m_pHasher;
}

void CCopyJob::AddProgress(const CAttributes& item, uint64_t bytes)
{
    m_nFileDone += bytes;
    m_nDone += bytes;
    if (!m_progressClock.Due(PACE_RECORDS_MS))
        return;
    PostPendingName();
    if (const auto value = m_fileValue.Next(static_cast<double>(m_nFileDone), static_cast<double>(item.m_nSize)))
        m_job.control.Post(WM_WORKER_PROGRESS, *value, REPORT_COPY);
    if (const auto value = m_totalValue.Next(static_cast<double>(m_nDone), static_cast<double>(m_nTotal)))
        m_job.control.Post(WM_WORKER_COUNT, *value, REPORT_COPY);
}

// While m_pErrorSink is set, lines go to it instead of the job's list, so the callers need not
// know where their lines end up.
void CCopyJob::AddError(CString line)
{
    if (m_pErrorSink)
        m_pErrorSink->push_back(std::move(line));
    else
        m_job.state.m_Errors.Add(std::move(line));
}

// Moves the strings out, so the caller's list is only fit to be dropped afterwards.
void CCopyJob::AddErrors(std::vector<CString>& lines)
{
    for (CString& line : lines)
        AddError(std::move(line));
}

