// Peak resident memory per entry of an item table built the way the walk
// builds it: 1,000,000 entries by default, paths of about 60 characters.
//
//   tarvik-bench-table-memory [ENTRIES]

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "engine/Attributes.h"
#include "engine/platform/DirectoryListing.h"

namespace {

long StatusKilobytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + std::char_traits<char>::length(field));
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv)
{
    const int entries = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const long before = StatusKilobytes("VmRSS:");
    CItemTable table;
    CFindData entry;
    entry.time_write = 1700000000;
    size_t pathUnits = 0;
    const std::u16string root = u"/home/user/Документы/archive/2024-12";  // 36 units
    for (int i = 0; i < entries; ++i) {
        // Three levels below the root, names of 9 to 11 units: paths of about 60 units.
        const std::u16string name = u"file_" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) + CString::FromUtf8(std::to_string(i % 10000)).Str();
        const std::u16string path = root + u"/folder" + CString::FromUtf8(std::to_string(i % 97)).Str() + u"/sub" +
                                    CString::FromUtf8(std::to_string(i % 13)).Str() + u"/" + name;
        entry.name = CString(name);
        entry.size = static_cast<uint64_t>(i);
        AddFoundItem(table, path, entry, i / 10 - 1);
        pathUnits += path.size();
    }
    const long peak = StatusKilobytes("VmHWM:");
    std::printf("entries: %d, average path: %.1f code units\n", entries, static_cast<double>(pathUnits) / entries);
    std::printf("peak resident: %ld KiB in all, %.0f bytes per entry (%.0f above the empty process)\n", peak,
                static_cast<double>(peak) * 1024.0 / entries, static_cast<double>(peak - before) * 1024.0 / entries);
    return table.GetSize() == entries ? 0 : 1;
}
