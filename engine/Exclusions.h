#pragma once
// Entries that walks and comparisons leave out, in the rules users know from
// .gitignore and rsync: one rule a line, matched against an entry's path
// below the root.
//
//   name or glob   matches an entry of that name at any depth
//   /glob          anchored: only at the root (as is any rule with a '/'
//                  before its last name, "doc/*.tmp")
//   glob/          folders only
//   **             across folders: "**/cache", "build/**", "a/**/b"
//   !rule          takes back what an earlier rule excluded
//   # text         a comment; blank lines are skipped
//
// The last rule that matches an entry decides. Names are matched by
// fnmatch (engine/platform/GlobMatch.h), as bytes of the names on disk. An
// excluded folder is not walked, so nothing below it can be taken back.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/platform/CString.h"

// The file in a source's root whose rules apply to every walk of that root.
inline constexpr std::u16string_view IGNORE_FILE_NAME = u".tarvikignore";

class CExclusions {
public:
    // One line of rules; a blank line or a comment adds none.
    void Add(std::string_view line);
    // Every line of a file's text.
    void AddLines(std::string_view text);
    // The rules of `other`, after these.
    void Append(const CExclusions& other);

    bool IsEmpty() const { return m_rules.empty(); }
    size_t Size() const { return m_rules.size(); }
    // The rules as they were given, in order.
    std::vector<std::string> Texts() const;

    // `path`: below the root, '/' between names, no leading '/'.
    bool Excludes(std::u16string_view path, bool folder) const;

private:
    struct Rule {
        std::string text;
        std::vector<std::string> segments;  // "**" for any number of folders
        bool anchored = false;
        bool foldersOnly = false;
        bool include = false;
    };
    static bool Matches(const Rule& rule, const std::vector<std::string>& names);

    std::vector<Rule> m_rules;
};

// Adds the rules of the file at `path`. Returns 0, ENOENT when there is no
// such file, or the errno value of a file that is there but cannot be read.
int ReadExclusionFile(const CString& path, CExclusions& into);

// The path of `fullPath` below `root` ('/' between names); the entry's
// name alone when it does not lie below `root` (a damaged snapshot).
std::u16string_view PathBelowRoot(std::u16string_view fullPath, std::u16string_view root, std::u16string_view name);
