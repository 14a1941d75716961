#pragma once
// A racing process in a thread: swaps a folder for a link to a folder
// elsewhere and back, again and again, until it is destroyed.

#include <atomic>
#include <string>
#include <thread>
#include <vector>

class FolderSwapper {
public:
    // `folder` is moved aside to `folder`.held and a link to `outside` put
    // in its place, then the folder comes back. With `keepAside` it stays
    // moved aside (under a new name each time), as when something made
    // anew at the folder's name keeps being swapped away.
    FolderSwapper(std::string folder, std::string outside, bool keepAside = false);
    // Stops the swaps and puts the folder back where it can.
    ~FolderSwapper();
    FolderSwapper(const FolderSwapper&) = delete;
    FolderSwapper& operator=(const FolderSwapper&) = delete;

    // How often the link stood in the folder's place.
    int Swaps() const { return m_swaps.load(); }

private:
    void Run(const std::stop_token& stop);

    const std::string m_folder;
    const std::string m_outside;
    const bool m_bKeepAside;
    std::atomic<int> m_swaps{0};
    std::jthread m_thread;  // last: it starts once the fields above exist
};

// Every file below `root` (links not followed) whose content is `content`,
// by its path below the root.
std::vector<std::string> FilesHolding(const std::string& root, const std::string& content);
