#include "transfer/TransferChecks.h"

#include <cerrno>
#include <string>
#include <unordered_set>

#include "engine/ReservedNames.h"
#include "engine/Worker.h"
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
    if (!inner.starts_with(outer))
        return false;
    return inner.size() == outer.size() || outer.ends_with(PATH_SEPARATOR) || inner[outer.size()] == PATH_SEPARATOR;
}

Refusal CheckTexts(const CWorker& worker, const CString& destination)
{
    if (destination.IsEmpty())
        return CString(u"Не указан путь назначения");
    if (destination == worker.m_Source.m_strPath)
        return CString(u"Совпадают пути источника и назначения.");
    return std::nullopt;
}

Refusal CheckOverlap(const CWorker& worker, const CString& destination)
{
    const CString source = RealPathAsFarAsItExists(worker.m_Source.m_strPath);
    const CString target = RealPathAsFarAsItExists(destination);
    if (source == target)
        return destination + u" - папка назначения и папка источника " + worker.m_Source.m_strPath +
               u" - одна и та же папка";
    if (Holds(source, target))
        return destination + u" - папка назначения лежит внутри папки источника " + worker.m_Source.m_strPath;
    if (Holds(target, source))
        return destination + u" - папка назначения содержит папку источника " + worker.m_Source.m_strPath;
    return std::nullopt;
}

Refusal ReservedNameLine(const CAttributes& item)
{
    return item.GetPath() + u" - имя занято служебными файлами переноса, копирование невозможно";
}

Refusal CheckRootNames(const CItemTable& table)
{
    for (int i = 0; i < table.GetSize() && table[i].m_nParent < 0; ++i) {
        if (IsRootReservedName(table[i].NameView()))
            return ReservedNameLine(table[i]);
    }
    return std::nullopt;
}

Refusal CheckReservedNames(const CWorker& worker)
{
    if (Refusal refusal = CheckRootNames(worker.m_SourceItems))
        return refusal;
    if (Refusal refusal = CheckRootNames(worker.m_SnapshotItems))
        return refusal;
    for (const CAttributes& item : worker.m_SourceItems) {
        if (IsPatternReservedName(item.NameView()))
            return ReservedNameLine(item);
    }
    return std::nullopt;
}

Refusal CheckPendingTransfer(const CWorker& worker, const CString& destination)
{
    if (worker.m_bReplaceTransfer || FindTransferFolderState(destination) != TransferFolderState::Pending)
        return std::nullopt;
    return destination + u" - в папке лежит передача, которая ещё не применена: сначала примените её на целевом "
                         u"компьютере или замените её этой (прежняя будет удалена)";
}

// A file system that cannot tell its room (no size at all, as fusefat
// reports) is not refused on a guess: a write that fails then tells.
Refusal CheckFreeSpace(const CWorker& worker, const CString& destination)
{
    CString existing;
    RealPathAsFarAsItExists(destination, &existing);
    VolumeSpace space;
    if (!GetVolumeSpace(existing, space) || !space.sizeKnown)
        return std::nullopt;
    const uint64_t needed = RoomToCopy(worker, space.blockSize);
    // A reused transfer folder gives back what the copy removes first.
    const uint64_t freed = IsFolder(destination) ? BytesOfEarlierTransfers(destination, space.blockSize) : 0;
    if (needed <= space.freeBytes + freed)
        return std::nullopt;
    return destination + u" - недостаточно места: нужно " + Number(needed) + u" байт, свободно " +
           Number(space.freeBytes) + u" байт";
}

Refusal CheckBeforeLock(const CWorker& worker, const CString& destination)
{
    if (Refusal refusal = CheckTexts(worker, destination))
        return refusal;
    if (Refusal refusal = CheckOverlap(worker, destination))
        return refusal;
    if (Refusal refusal = CheckReservedNames(worker))
        return refusal;
    if (Refusal refusal = CheckPendingTransfer(worker, destination))
        return refusal;
    return CheckFreeSpace(worker, destination);
}

Refusal Lock(CFolderHandle& folder, const CString& destination)
{
    if (!folder.Open(destination))
        return destination + u" - " + FormatSystemError();
    if (folder.TryLock())
        return std::nullopt;
    if (GetLastError() == EWOULDBLOCK)
        return destination + u" - в эту папку уже идёт другое копирование";
    return destination + u" - " + FormatSystemError();
}

}  // namespace

uint64_t BytesToCopy(const CWorker& worker, uint64_t blockSize)
{
    uint64_t bytes = 0;
    for (int k = 0; k < worker.m_CopyList.GetSize(); ++k) {
        if (const CAttributes* item = CopiedEntry(worker, k)) {
            const uint64_t size = CarriedBytes(*item);
            bytes += (size + blockSize - 1) / blockSize * blockSize;
        }
    }
    return bytes;
}

uint64_t RoomToCopy(const CWorker& worker, uint64_t blockSize)
{
    // Every folder the transfer makes takes a block, as a file does: those
    // on the way of the entries it carries, and the new ones.
    std::unordered_set<int> folders;
    const CItemTable& items = worker.m_SourceItems;
    for (int k = 0; k < worker.m_CopyList.GetSize(); ++k) {
        if (!CopiedEntry(worker, k))
            continue;
        int parent = items[worker.m_CopyList[k]].m_nParent;
        // A parent stands before its entries; a damaged value ends the way.
        while (parent >= 0 && parent < items.GetSize() && folders.insert(parent).second)
            parent = items[parent].m_nParent < parent ? items[parent].m_nParent : -1;
    }
    for (const int folder : NewSourceFolders(worker))
        folders.insert(folder);
    return BytesToCopy(worker, blockSize) + folders.size() * blockSize;
}

std::optional<CString> FindCopyRefusal(const CWorker& worker, const CString& destination)
{
    if (Refusal refusal = CheckBeforeLock(worker, destination))
        return refusal;
    if (!IsFolder(destination))
        return std::nullopt;
    CFolderHandle folder;
    return Lock(folder, destination);
}

std::optional<CString> CDestinationHold::Acquire(const CWorker& worker, const CString& destination)
{
    if (Refusal refusal = CheckBeforeLock(worker, destination))
        return refusal;
    if (!IsFolder(destination)) {
        const int code = CreateDirectoryWithParents(destination);
        if (code != ERROR_SUCCESS && code != ERROR_ALREADY_EXISTS)
            return destination + u" - " + FolderCreationText(code);
    }
    return Lock(m_folder, destination);
}
