#pragma once
// Buffers that the system reads into or writes from, aligned to a page: the
// kernel copies into a buffer that starts off a cache line markedly slower
// (a 128 KiB read buffer at malloc's 16-byte offset costs MD5 of a large
// file about a fifth of its throughput).

#include <cstddef>
#include <memory>
#include <new>

inline constexpr size_t IO_BUFFER_ALIGNMENT = 4096;

struct IoBufferDeleter {
    void operator()(unsigned char* buffer) const { ::operator delete[](buffer, std::align_val_t(IO_BUFFER_ALIGNMENT)); }
};

using IoBuffer = std::unique_ptr<unsigned char[], IoBufferDeleter>;

// Uninitialised.
inline IoBuffer AllocateIoBuffer(size_t size)
{
    return IoBuffer(static_cast<unsigned char*>(::operator new[](size, std::align_val_t(IO_BUFFER_ALIGNMENT))));
}
