/*
 * Mounts a tmpfs over a folder through the shell, and unmounts it only if that mount succeeded.
 */
#include "tests/support/SmallDisk.h"

#include <cstdlib>

SmallDisk::SmallDisk(const std::string& folder) : m_folder(folder)
{
    m_bMounted = std::system(("mount -t tmpfs -o size=1m tmpfs '" + folder + "' 2>/dev/null").c_str()) == 0;
}

SmallDisk::~SmallDisk()
{
    if (m_bMounted)
        std::system(("umount '" + m_folder + "'").c_str());
}
