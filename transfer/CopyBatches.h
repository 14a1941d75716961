#pragma once
// The small files of the copy, carried on a few threads while the job goes
// on along its list: the job hands over batches of consecutive entries (one
// hand-over a batch, never one a file) and takes them back oldest first, so
// that what it records and names keeps the order of its list. An entry the
// job keeps for itself (a link, a mode, a large file) stays in its batch,
// marked, and the job carries it when the batch comes back.
//
// Before each file a carrier asks whether to stop (which also holds it
// while the job is paused); the files of a batch after a stop stay as they
// were, not started.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "transfer/CopyCarrier.h"

struct CopySlot {
    int position = 0;  // in the copy list
    const CAttributes* item = nullptr;
    CarryPlace place;
    bool byJob = false;    // carried by the job when the batch comes back
    bool kept = false;     // left whole by an earlier copy of the cycle
    bool failed = false;   // the job named why already (the lines in `carried`)
    bool started = false;  // a carrier took it up
    CarriedFile carried;
};

struct CopyBatch {
    std::vector<CopySlot> slots;
};

class CCopyBatches {
public:
    // `threads` carriers (at least one) on the roots of the job's trees.
    CCopyBatches(unsigned threads, const CRootedFolder& source, const CRootedFolder& transfer, const CarryRules& rules,
                 std::function<bool()> stopRequested);
    // Ends the threads once their batches in hand are carried; the job takes every batch back first.
    ~CCopyBatches();
    CCopyBatches(const CCopyBatches&) = delete;
    CCopyBatches& operator=(const CCopyBatches&) = delete;

    void Hand(std::unique_ptr<CopyBatch> batch);
    // The oldest batch handed over, once carried; null when none is out.
    std::unique_ptr<CopyBatch> TakeOldest();
    // Batches handed over and not taken back.
    size_t Out() const { return m_out.size(); }

private:
    struct Handed {
        std::unique_ptr<CopyBatch> batch;
        bool carried = false;
    };

    void Serve(const CRootedFolder& source, const CRootedFolder& transfer, const CarryRules& rules);
    void CarryBatch(CSmallFileCarrier& carrier, CopyBatch& batch);

    const std::function<bool()> m_stopRequested;
    std::mutex m_mutex;
    std::condition_variable m_handed;   // a batch for the carriers, or the end
    std::condition_variable m_carried;  // a batch back for the job
    std::deque<std::shared_ptr<Handed>> m_out;      // the job's, oldest first
    std::deque<std::shared_ptr<Handed>> m_waiting;  // not yet taken up by a carrier
    bool m_bEnd = false;
    std::vector<std::thread> m_threads;  // last: they start once the fields above exist
};
