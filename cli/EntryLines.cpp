/*
 * Formats table chunks on several threads while the calling thread writes them in order. The
 * chunks share a ring of slots, two per thread: a formatter takes the next number, fills its slot
 * and marks it ready, and the writer waits for that slot, writes it and frees it. One mutex guards
 * the counters and the ready marks, and two condition variables wake the two sides.
 */
#include "cli/EntryLines.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "cli/CliOutput.h"

namespace {

// One slot of the ring. Its buffer is touched without the lock: the formatter owns it until ready
// is set, the writer from then until ready is cleared.
struct Chunk {
    std::unique_ptr<char[]> data;
    size_t capacity = 0;
    size_t size = 0;
    bool ready = false;  // formatted, not yet written
};

class CChunkedLines {
public:
    CChunkedLines(const CItemTable& table, unsigned threads, const std::function<void(std::string_view)>& write)
        : m_table(table),
          m_write(write),
          m_nChunks((table.GetSize() + ENTRY_LINES_CHUNK - 1) / ENTRY_LINES_CHUNK),
          m_chunks(threads * 2),
          m_nThreads(threads)
    {
    }

    void Run()
    {
        // These threads join when Run returns, so none outlives the members it uses.
        std::vector<std::jthread> formatters;
        for (unsigned i = 0; i < m_nThreads; ++i)
            formatters.emplace_back([this] { Format(); });
        for (int64_t number = 0; number < m_nChunks; ++number) {
            Chunk& chunk = m_chunks[Slot(number)];
            {
                std::unique_lock lock(m_mutex);
                // Ready, it holds this chunk: the next in its slot waits for this one to be written.
                m_formatted.wait(lock, [&] { return chunk.ready; });
            }
            m_write({chunk.data.get(), chunk.size});
            {
                const std::lock_guard lock(m_mutex);
                chunk.ready = false;
                m_nWritten = number + 1;
            }
            // Wakes all of them, since after the last chunk is taken every waiting formatter must
            // see it and quit.
            m_written.notify_all();
        }
    }

private:
    size_t Slot(int64_t number) const { return static_cast<size_t>(number) % m_chunks.size(); }

    void Format()
    {
        for (;;) {
            int64_t number;
            {
                // A slot is free again once the chunk before in it has been written.
                std::unique_lock lock(m_mutex);
                // With 8 threads there are 16 slots, so chunk 16 waits until chunk 0 has been
                // written.
                m_written.wait(lock, [&] {
                    return m_nNext >= m_nChunks || m_nNext < m_nWritten + static_cast<int64_t>(m_chunks.size());
                });
                if (m_nNext >= m_nChunks)
                    return;
                number = m_nNext++;
            }
            Chunk& chunk = m_chunks[Slot(number)];
            FormatInto(number, chunk);
            {
                const std::lock_guard lock(m_mutex);
                chunk.ready = true;
            }
            m_formatted.notify_one();
        }
    }

    void FormatInto(int64_t number, Chunk& chunk) const
    {
        const int begin = static_cast<int>(number * ENTRY_LINES_CHUNK);
        // The last chunk may be short: 10000 entries make three chunks, the third from 8192 to
        // 9999.
        const int end = std::min(m_table.GetSize(), begin + ENTRY_LINES_CHUNK);
        size_t room = 0;
        for (int i = begin; i < end; ++i)
            room += EntryLineRoom(m_table[i]);
        // PutEntryLine is given no end of the buffer, so the summed room must cover all lines. A
        // slot's buffer is reused and only grows; old bytes need no copying.
        if (room > chunk.capacity) {
            chunk.data = std::make_unique_for_overwrite<char[]>(room);
            chunk.capacity = room;
        }
        char* out = chunk.data.get();
        for (int i = begin; i < end; ++i)
            out = PutEntryLine(out, i, m_table[i]);
        chunk.size = static_cast<size_t>(out - chunk.data.get());
    }

    const CItemTable& m_table;
    const std::function<void(std::string_view)>& m_write;
    const int64_t m_nChunks;
    std::vector<Chunk> m_chunks;
    const unsigned m_nThreads;
    std::mutex m_mutex;
    std::condition_variable m_formatted;  // the writing thread waits here
    std::condition_variable m_written;    // the formatting threads wait here
    int64_t m_nNext = 0;                  // the next chunk to format
    int64_t m_nWritten = 0;               // chunks written
};

}  // namespace

void WriteEntryLines(const CItemTable& table, unsigned threads, const std::function<void(std::string_view)>& write)
{
    // Zero threads would mean zero slots, and Slot would divide by zero.
    CChunkedLines(table, std::max(threads, 1u), write).Run();
}
