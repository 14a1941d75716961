/*
 * Reads the info files of a trash folder into TrashItem records, and separately captures what gio
 * prints for a data folder. TrashItems does the disk work and TrashItemOf searches its result, so
 * each lookup reads the folder anew. GioTrashList uses neither: it runs a shell command and
 * reports its output only when that command ends with status 0.
 */
#include "tests/support/TrashView.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Turns each %XX into the byte it names, so "a%20b" gives "a b". A % with fewer than two
// characters after it, as in "a%4", is copied as it stands.
std::string Decoded(const std::string& text)
{
    std::string out;
    for (size_t k = 0; k < text.size(); ++k) {
        if (text[k] == '%' && k + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(k + 1, 2), nullptr, 16));
            k += 2;
        } else {
            out += text[k];
        }
    }
    return out;
}

// Wraps text as one shell word. A single quote closes the word, adds an escaped quote and opens it
// again: it's becomes 'it'\''s'.
std::string Quoted(const std::string& text)
{
    std::string out = "'";
    for (const char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

}  // namespace

std::vector<TrashItem> TrashItems(const std::string& trashFolder)
{
    std::vector<TrashItem> items;
    std::error_code error;
    static const std::regex kInfo(R"(\[Trash Info\]\nPath=([^\n]+)\nDeletionDate=(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)\n)");
    // With an error code the iterator does not throw on a missing info folder; it equals the end,
    // and the list stays empty.
    for (const auto& entry : fs::directory_iterator(trashFolder + "/info", error)) {
        const std::string file = entry.path().filename().string();
        if (!file.ends_with(".trashinfo"))
            continue;
        TrashItem item;
        item.name = file.substr(0, file.size() - std::string(".trashinfo").size());
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::smatch match;
        // The match points into this string, so it must be a named object that lives until both
        // groups are read.
        const std::string content = text.str();
        item.wellFormed = std::regex_match(content, match, kInfo);
        if (item.wellFormed) {
            item.path = Decoded(match[1]);
            item.deletionDate = match[2];
        }
        item.entryThere = fs::symlink_status(trashFolder + "/files/" + item.name).type() != fs::file_type::not_found;
        items.push_back(item);
    }
    // A malformed item keeps an empty path and so sorts to the front.
    std::sort(items.begin(), items.end(), [](const TrashItem& a, const TrashItem& b) { return a.path < b.path; });
    return items;
}

std::optional<TrashItem> TrashItemOf(const std::string& trashFolder, const std::string& path)
{
    for (const TrashItem& item : TrashItems(trashFolder)) {
        if (item.path == path)
            return item;
    }
    return std::nullopt;
}

std::optional<std::string> GioTrashList(const std::string& dataHome)
{
    const std::string command = "command -v gio >/dev/null && command -v dbus-run-session >/dev/null && "
                                "XDG_DATA_HOME=" + Quoted(dataHome) +
                                " timeout 60 dbus-run-session -- gio trash --list 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe)
        return std::nullopt;
    std::string out;
    std::array<char, 4096> block{};
    size_t got = 0;
    while ((got = fread(block.data(), 1, block.size(), pipe.get())) > 0)
        out.append(block.data(), got);
    // Released first, so that the deleter does not close the pipe a second time; closing by hand
    // is what yields the exit status.
    const int status = pclose(pipe.release());
    if (status != 0)
        return std::nullopt;
    return out;
}
