/*
 * Decides whether a copy to a destination may start and, if not, returns the text that tells the
 * user why; an empty optional means no objection. Both entry points run CheckBeforeLock and then
 * try the folder's lock. FindCopyRefusal only asks and creates nothing, while
 * CDestinationHold::Acquire makes the folder when it is missing and keeps the lock in m_folder.
 * The space check rests on RoomToCopy, which adds the blocks of the copied entries and of the
 * folders around them.
 */
#include "transfer/TransferChecks.h"

#include <cerrno>
#include <string>
#include <unordered_set>

#include "engine/ReservedNames.h"
#include "engine/WorkerState.h"
#include "engine/platform/FileSystem.h"
#include "engine/platform/FreeSpace.h"
#include "engine/platform/RealPath.h"
#include "engine/platform/SystemError.h"
#include "transfer/AppliedMark.h"
#include "transfer/CopyJob.h"
#include "transfer/CopyLeftovers.h"
#include "transfer/NewFolders.h"

namespace {

using Refusal = std::optional<CString>;

CString Number(uint64_t value) { return CString::FromUtf8(std::to_string(value)); }

// True when `inner` is `outer` or lies below it; both are real paths.
bool Holds(std::u16string_view outer, std::u16string_view inner)
{
    // A common prefix is not enough: "/a/bc" starts with "/a/b" but lies beside it, so the next
    // character must be a separator. An outer path such as "/" already ends with one.
    if (!inner.starts_with(outer))
        return false;
    return inner.size() == outer.size() || outer.ends_with(PATH_SEPARATOR) || inner[outer.size()] == PATH_SEPARATOR;
}

Refusal CheckTexts(const WorkerState& state, const CString& destination)
{
    if (destination.IsEmpty())
        return CString(u"Не указан путь назначения");
    // Compares the texts as entered; other spellings of the same folder are left to CheckOverlap.
    if (destination == state.m_Source.m_strPath)
        return CString(u"Совпадают пути источника и назначения.");
    return std::nullopt;
}

Refusal CheckOverlap(const WorkerState& state, const CString& destination)
{
    // Resolved paths make a symbolic link or another spelling count as the folder it leads to. The
    // destination may not exist yet, so its path is resolved only as far as it does.
    const CString source = RealPathAsFarAsItExists(state.m_Source.m_strPath);
    const CString target = RealPathAsFarAsItExists(destination);
    // Equality goes first because Holds is also true for equal paths and would give the wrong
    // message.
    if (source == target)
        return destination + u" - папка назначения и папка источника " + state.m_Source.m_strPath +
               u" - одна и та же папка";
    if (Holds(source, target))
        return destination + u" - папка назначения лежит внутри папки источника " + state.m_Source.m_strPath;
    if (Holds(target, source))
        return destination + u" - папка назначения содержит папку источника " + state.m_Source.m_strPath;
    return std::nullopt;
}

Refusal ReservedNameLine(const CAttributes& item)
{
    return item.GetPath() + u" - имя занято служебными файлами переноса, копирование невозможно";
}

Refusal CheckRootNames(const CItemTable& table)
{
    // Relies on the root's entries standing at the front of the table: the loop stops at the first
    // entry that has a parent.
    for (int i = 0; i < table.GetSize() && table[i].m_nParent < 0; ++i) {
        if (IsRootReservedName(table[i].NameView()))
            return ReservedNameLine(table[i]);
    }
    return std::nullopt;
}

Refusal CheckReservedNames(const WorkerState& state)
{
    if (Refusal refusal = CheckRootNames(state.m_SourceItems))
        return refusal;
    if (Refusal refusal = CheckRootNames(state.m_SnapshotItems))
        return refusal;
    // Root names are refused only at the top level, in the source and the snapshot alike; pattern
    // names are refused at any depth, but only in the source.
    for (const CAttributes& item : state.m_SourceItems) {
        if (IsPatternReservedName(item.NameView()))
            return ReservedNameLine(item);
    }
    return std::nullopt;
}

Refusal CheckPendingTransfer(const WorkerOptions& options, const CString& destination)
{
    // When the user has chosen to replace the transfer, the folder's state is not even looked up.
    if (options.m_bReplaceTransfer || FindTransferFolderState(destination) != TransferFolderState::Pending)
        return std::nullopt;
    return destination + u" - в папке лежит передача, которая ещё не применена: сначала примените её на целевом "
                         u"компьютере или замените её этой (прежняя будет удалена)";
}

// A file system that cannot tell its room (no size at all, as fusefat
// reports) is not refused on a guess: a write that fails then tells.
Refusal CheckFreeSpace(const WorkerState& state, const CString& destination)
{
    CString existing;
    // The volume is asked through the existing part of the path, since a destination still to be
    // created has no volume of its own to ask.
    RealPathAsFarAsItExists(destination, &existing);
    VolumeSpace space;
    if (!GetVolumeSpace(existing, space) || !space.sizeKnown)
        return std::nullopt;
    const uint64_t needed = RoomToCopy(state, space.blockSize);
    // A reused transfer folder gives back what the copy removes first.
    const uint64_t freed = IsFolder(destination) ? BytesOfEarlierTransfers(destination, space.blockSize) : 0;
    // With 10 MiB needed, 8 MiB free and 3 MiB held by earlier transfers, the copy is allowed, as
    // 10 is not more than 11.
    if (needed <= space.freeBytes + freed)
        return std::nullopt;
    return destination + u" - недостаточно места: нужно " + Number(needed) + u" байт, свободно " +
           Number(space.freeBytes) + u" байт";
}

// The first objection wins, so the order decides which message the user sees. The space check
// comes last and walks the copy list; the earlier checks have by then settled that the destination
// is usable.
Refusal CheckBeforeLock(const WorkerState& state, const WorkerOptions& options, const CString& destination)
{
    if (Refusal refusal = CheckTexts(state, destination))
        return refusal;
    if (Refusal refusal = CheckOverlap(state, destination))
        return refusal;
    if (Refusal refusal = CheckReservedNames(state))
        return refusal;
    if (Refusal refusal = CheckPendingTransfer(options, destination))
        return refusal;
    return CheckFreeSpace(state, destination);
}

Refusal Lock(CFolderHandle& folder, const CString& destination)
{
    if (!folder.Open(destination))
        return destination + u" - " + FormatSystemError();
    if (folder.TryLock())
        return std::nullopt;
    // This code means that someone else holds the lock; any other one is a real error and is shown
    // as the system's text.
    if (GetLastError() == EWOULDBLOCK)
        return destination + u" - в эту папку уже идёт другое копирование";
    return destination + u" - " + FormatSystemError();
}

}  // namespace

uint64_t BytesToCopy(const WorkerState& state, uint64_t blockSize)
{
    uint64_t bytes = 0;
    for (int k = 0; k < state.m_CopyList.GetSize(); ++k) {
        if (const CAttributes* item = CopiedEntry(state, k)) {
            const uint64_t size = CarriedBytes(*item);
            // Rounds up to whole blocks. With blocks of 4096, 1 byte counts as 4096, 5000 bytes as
            // 8192, and an empty file as nothing. The block size must not be 0.
            bytes += (size + blockSize - 1) / blockSize * blockSize;
        }
    }
    return bytes;
}

uint64_t RoomToCopy(const WorkerState& state, uint64_t blockSize)
{
    // Every folder the transfer makes takes a block, as a file does: those
    // on the way of the entries it carries, and the new ones.
    std::unordered_set<int> folders;
    const CItemTable& items = state.m_SourceItems;
    for (int k = 0; k < state.m_CopyList.GetSize(); ++k) {
        if (!CopiedEntry(state, k))
            continue;
        // Climbs from the entry to the root and stops at a folder already in the set, whose own
        // parents were added earlier. For a/b/x and a/c/y the first walk adds b and a, the second
        // adds c and stops at a: three folders, 12288 bytes with blocks of 4096. Each parent's
        // index must be smaller than its child's, so the climb cannot go round in a circle.
        int parent = items[state.m_CopyList[k]].m_nParent;
        // A parent stands before its entries; a damaged value ends the way.
        while (parent >= 0 && parent < items.GetSize() && folders.insert(parent).second)
            parent = items[parent].m_nParent < parent ? items[parent].m_nParent : -1;
    }
    // The set keeps a new folder that also lies on the way of a copied entry from being counted
    // twice.
    for (const int folder : NewSourceFolders(state))
        folders.insert(folder);
    return BytesToCopy(state, blockSize) + folders.size() * blockSize;
}

std::optional<CString> FindCopyRefusal(const WorkerState& state, const WorkerOptions& options, const CString& destination)
{
    if (Refusal refusal = CheckBeforeLock(state, options, destination))
        return refusal;
    // A missing folder is no objection and has nothing to lock; it is left for Acquire to create.
    if (!IsFolder(destination))
        return std::nullopt;
    // The handle is local, so this only tests whether the lock can be had. A copy that needs to
    // keep the folder goes through Acquire.
    CFolderHandle folder;
    return Lock(folder, destination);
}

std::optional<CString> CDestinationHold::Acquire(const WorkerState& state, const WorkerOptions& options, const CString& destination)
{
    // The checks run again here, as things may have changed since FindCopyRefusal, and they run
    // before the folder is made, so a refusal by them leaves no new folder behind.
    if (Refusal refusal = CheckBeforeLock(state, options, destination))
        return refusal;
    if (!IsFolder(destination)) {
        const int code = CreateDirectoryWithParents(destination);
        // The folder may have appeared since the test above, so finding it there already is
        // accepted.
        if (code != ERROR_SUCCESS && code != ERROR_ALREADY_EXISTS)
            return destination + u" - " + FolderCreationText(code);
    }
    return Lock(m_folder, destination);
}
