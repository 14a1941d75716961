/*
 * Parses ignore rules and decides whether a path is excluded. Add breaks each line into flags and
 * name segments; Excludes splits the path the same way and tries the rules from the last to the
 * first. The order of m_rules therefore carries meaning, and whatever adds rules appends them.
 */
#include "engine/Exclusions.h"

#include <cerrno>

#include "engine/platform/CFile.h"
#include "engine/platform/GlobMatch.h"
#include "engine/platform/SystemError.h"

namespace {

// Empty names are dropped, so "/a//b" gives "a" and "b". A leading '/' leaves no trace here, which
// is why Add records it in `anchored`.
std::vector<std::string> SplitNames(std::string_view path)
{
    std::vector<std::string> names;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        if (end > start)
            names.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

// Trailing spaces end a rule unless a backslash keeps the last one.
std::string_view TrimLine(std::string_view line)
{
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    // "tmp\" followed by two spaces loses one and keeps the other; the backslash stays in the
    // rule.
    while (!line.empty() && line.back() == ' ' && !(line.size() >= 2 && line[line.size() - 2] == '\\'))
        line.remove_suffix(1);
    return line;
}

// Whether names[at..] match segments[from..]; "**" takes any number of
// names, and at the end at least one (what lies inside a folder).
bool MatchFrom(const std::vector<std::string>& segments, size_t from, const std::vector<std::string>& names, size_t at)
{
    if (from == segments.size())
        return at == names.size();
    if (segments[from] == "**") {
        if (from + 1 == segments.size())
            return at < names.size();
        for (size_t skip = at; skip <= names.size(); ++skip) {
            if (MatchFrom(segments, from + 1, names, skip))
                return true;
        }
        return false;
    }
    return at < names.size() && GlobMatches(segments[from], names[at]) && MatchFrom(segments, from + 1, names, at + 1);
}

}  // namespace

void CExclusions::Add(std::string_view line)
{
    line = TrimLine(line);
    if (line.empty() || line.front() == '#')
        return;
    Rule rule;
    // Taken before the marks are stripped, so that Texts returns '!' and '/' too.
    rule.text = std::string(line);
    if (line.front() == '!') {
        rule.include = true;
        line.remove_prefix(1);
    }
    if (!line.empty() && line.back() == '/') {
        rule.foldersOnly = true;
        line.remove_suffix(1);
    }
    rule.anchored = line.find('/') != std::string_view::npos;
    rule.segments = SplitNames(line);
    // Lines such as "!" or "/" leave no segments and are dropped; Matches relies on there being a
    // first one.
    if (!rule.segments.empty())
        m_rules.push_back(std::move(rule));
}

void CExclusions::AddLines(std::string_view text)
{
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        Add(text.substr(start, end - start));
        start = end + 1;
    }
}

void CExclusions::Append(const CExclusions& other)
{
    m_rules.insert(m_rules.end(), other.m_rules.begin(), other.m_rules.end());
}

std::vector<std::string> CExclusions::Texts() const
{
    std::vector<std::string> texts;
    for (const Rule& rule : m_rules)
        texts.push_back(rule.text);
    return texts;
}

bool CExclusions::Matches(const Rule& rule, const std::vector<std::string>& names)
{
    if (rule.anchored)
        return MatchFrom(rule.segments, 0, names, 0);
    // An unanchored rule has a single segment, compared with the entry's last name whatever its
    // depth.
    return !names.empty() && GlobMatches(rule.segments.front(), names.back());
}

// Judges the entry itself, not its parents: the rule "build" does not match "build/x", so a caller
// must treat what lies below an excluded folder itself.
bool CExclusions::Excludes(std::u16string_view path, bool folder) const
{
    if (m_rules.empty())
        return false;
    const std::vector<std::string> names = SplitNames(CString::ToFileName(path));
    // After "*.log" and "!keep.log", the path "keep.log" meets the second rule first and is not
    // excluded.
    for (auto rule = m_rules.rbegin(); rule != m_rules.rend(); ++rule) {
        if ((!rule->foldersOnly || folder) && Matches(*rule, names))
            return !rule->include;
    }
    return false;
}

int ReadExclusionFile(const CString& path, CExclusions& into)
{
    CFile file;
    if (!file.Open(path, CFile::modeRead))
        return GetLastError();
    std::string text;
    try {
        char block[4096];
        while (const size_t got = file.Read(block, sizeof block))
            text.append(block, got);
        file.Close();
    } catch (const CFileException& error) {
        return error.m_nError;
    }
    // Parsed after the whole file was read, so a failed read adds no rules.
    into.AddLines(text);
    return 0;
}

std::u16string_view PathBelowRoot(std::u16string_view fullPath, std::u16string_view root, std::u16string_view name)
{
    // The separator test keeps root "/a" from claiming "/ab/c"; the size test ensures that
    // something follows the separator.
    if (fullPath.size() > root.size() + 1 && fullPath.starts_with(root) && fullPath[root.size()] == PATH_SEPARATOR)
        return fullPath.substr(root.size() + 1);
    return name;
}
