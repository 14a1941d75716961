#include "transfer/CopyJob.h"

// The copy's files in batches: small files go to the carriers of
// CopyBatches.h while the job makes their folders and takes back what they
// carried, in list order; links, modes and large files the job carries
// itself when their batch comes back.

#include <algorithm>

#include "engine/RootPath.h"
#include "store/ParallelDigests.h"
#include "transfer/CopyBatches.h"
#include "transfer/WriteBackQueue.h"

namespace {

// Carriers at most: the files' folders and the journal of the medium are
// shared, and more threads than this gain nothing on them.
constexpr unsigned kCarriersMax = 4;
// A batch: about one hand-over for this many small files or bytes.
constexpr size_t kBatchFiles = 64;
constexpr uint64_t kBatchBytes = 1 << 20;
// Small files go to the medium together, a flush of its file system each time this many bytes arrived.
constexpr uint64_t kWriteBackBytes = 64 << 20;

}  // namespace

bool CCopyJob::CopyAll()
{
    const int count = m_job.state.m_CopyList.GetSize();
    // The source root is opened with the first entry: a root that cannot be is named with each.
    if (m_pArchive || !(m_sourceTree.IsOpen() || m_sourceTree.Open(m_job.state.m_Source.m_strPath)))
        return CopyEach(0, count);
    CarryRules rules;
    rules.digests = m_bDigests;
    rules.holdsModes = m_traits.holdsModes;
    rules.sizeKnown = m_traits.sizeKnown;
    const unsigned threads = std::min(kCarriersMax, DigestThreadCount(m_job.options.m_nDigestThreads));
    CCopyBatches batches(threads, m_sourceTree, m_transferTree, rules, [this] { return m_job.control.StopRequested(); });
    bool arrived = true;
    int k = 0;
    while (k < count && !m_job.control.StopRequested()) {
        std::unique_ptr<CopyBatch> batch = MakeBatch(k);
        // What the job carries itself ends its batch, and nothing after it
        // starts before it is done: a stop or a pause meanwhile holds back
        // the rest of the list, as it does between two small files.
        const bool barrier = !batch->slots.empty() && batch->slots.back().byJob && !batch->slots.back().kept;
        batches.Hand(std::move(batch));
        // A few batches ahead keep every carrier busy while the job takes one back.
        while (batches.Out() > (barrier ? 0 : 2 * threads))
            arrived = TakeBack(*batches.TakeOldest()) && arrived;
    }
    while (const std::unique_ptr<CopyBatch> batch = batches.TakeOldest())
        arrived = TakeBack(*batch) && arrived;
    return arrived && k == count;
}

std::unique_ptr<CopyBatch> CCopyJob::MakeBatch(int& k)
{
    auto batch = std::make_unique<CopyBatch>();
    uint64_t bytes = 0;
    for (const int count = m_job.state.m_CopyList.GetSize();
         k < count && batch->slots.size() < kBatchFiles && bytes < kBatchBytes; ++k) {
        const CAttributes* item = CopiedEntry(m_job.state, k);
        if (!item)
            continue;  // nothing here to carry
        CopySlot& slot = batch->slots.emplace_back();
        slot.position = k;
        slot.item = item;
        slot.byJob = !FillSlot(slot);
        // What the job carries ends the batch; a file an earlier copy left stays where it is, at once.
        if (slot.byJob && !slot.kept) {
            ++k;
            break;
        }
        bytes += item->m_nSize;
    }
    return batch;
}

// False for an entry the job carries itself.
bool CCopyJob::FillSlot(CopySlot& slot)
{
    const CAttributes& item = *slot.item;
    const int index = m_job.state.m_CopyList[slot.position];
    slot.kept = m_kept.contains(index);
    if (slot.kept || item.m_bChanged == CHANGED_MODE || item.IsLink() || item.m_nSize > CSmallFileCarrier::LARGEST)
        return false;
    Place place;
    place.source = item.GetPath();
    place.destination = DestinationOf(index);
    place.slash = place.destination.ReverseFind(PATH_SEPARATOR);
    bool cut = false;
    const CString temporary = place.slash > 0 ? TemporaryPathOf(place.destination, place.slash, &cut) : CString();
    if (place.slash <= 0 || cut)
        return false;  // named by the job's own way; a cut name is not unique
    place.sourceRelative = PathBelowRoot(index);
    m_pErrorSink = &slot.carried.errors;
    slot.failed = !MakeFolderOf(index, place);
    m_pErrorSink = nullptr;
    slot.place = CarryPlaceOf(place.source, place.destination, temporary);
    slot.place.sourceRelative = place.sourceRelative;
    return true;
}

bool CCopyJob::TakeBack(CopyBatch& batch)
{
    bool arrived = true;
    for (CopySlot& slot : batch.slots) {
        SyncJournalWhenDue();
        if (slot.byJob || slot.carried.end == BlockEnd::ByJob) {
            arrived = !m_job.control.StopRequested() && CopyListed(slot.position) && arrived;
            continue;
        }
        AddErrors(slot.carried.errors);
        if (slot.failed || !slot.started || slot.carried.end != BlockEnd::Whole) {
            arrived = false;
            continue;
        }
        StartFileReports(slot.place.source);
        AddProgress(*slot.item, slot.carried.version.size);
        m_nUnflushed += slot.carried.version.size;
        if (m_nUnflushed >= kWriteBackBytes) {
            m_pWriteBack->FlushSoon(m_transferTree);
            m_nUnflushed = 0;
        }
        const CarriedFile& carried = slot.carried;
        NoteCarried(m_job.state.m_CopyList[slot.position], carried.version, carried.hasDigest ? carried.digest : nullptr,
                    0);
    }
    return arrived;
}
