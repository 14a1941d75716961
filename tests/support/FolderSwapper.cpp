/*
 * Swaps a folder for a symlink on a background thread, and searches a tree for files with a given
 * content. Run() repeats rename aside, link, unlink and, unless the folder is kept aside, rename
 * back, until a stop is requested. m_swaps counts only rounds in which the link was really made.
 */
#include "tests/support/FolderSwapper.h"

#include <stdio.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

FolderSwapper::FolderSwapper(std::string folder, std::string outside, bool keepAside)
    : m_folder(std::move(folder)),
      m_outside(std::move(outside)),
      m_bKeepAside(keepAside),
      m_thread([this](const std::stop_token& stop) { Run(stop); })
{
}

FolderSwapper::~FolderSwapper()
{
    // The stop is only checked between rounds, so join() lets a started round take its link away
    // first.
    m_thread.request_stop();
    m_thread.join();
}

void FolderSwapper::Run(const std::stop_token& stop)
{
    const std::string held = m_folder + ".held";
    for (int round = 0; !stop.stop_requested(); ++round) {
        // A failed rename also uses up a round number, so the kept folders may be .held0, then
        // .held3.
        const std::string aside = m_bKeepAside ? held + std::to_string(round) : held;
        if (::rename(m_folder.c_str(), aside.c_str()) != 0) {
            std::this_thread::yield();
            continue;  // not made yet, or a link still stands there
        }
        if (::symlink(m_outside.c_str(), m_folder.c_str()) == 0) {
            ++m_swaps;
            std::this_thread::yield();
            ::unlink(m_folder.c_str());
        }
        if (!m_bKeepAside)
            ::rename(aside.c_str(), m_folder.c_str());
    }
}

std::vector<std::string> FilesHolding(const std::string& root, const std::string& content)
{
    namespace fs = std::filesystem;
    std::vector<std::string> found;
    for (auto entry = fs::recursive_directory_iterator(root); entry != fs::recursive_directory_iterator(); ++entry) {
        std::error_code error;
        // symlink_status() looks at the link itself, so a link to a matching file is not counted.
        if (!fs::is_regular_file(entry->symlink_status(error)) || error)
            continue;
        std::ifstream in(entry->path(), std::ios::binary);
        const std::string held((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (held == content)
            found.push_back(fs::relative(entry->path(), root).string());
    }
    return found;
}
