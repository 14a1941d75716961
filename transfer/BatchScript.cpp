#include "transfer/BatchScript.h"

#include <algorithm>
#include <optional>

#include "engine/ReservedNames.h"
#include "transfer/Cp1251.h"

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr size_t kMaxLine = 8191;

// The interpreter reads its lines relative to the folder it was started in,
// which need not be the script's (run as administrator it is System32;
// started from a network path, the Windows folder). So it goes to its own
// folder first, and ends when it is not there. Delayed expansion (a
// registry setting) would change names with a "!".
std::string Opening()
{
    std::string text =
        "CHCP 1251\r\n"
        "SETLOCAL ENABLEEXTENSIONS DISABLEDELAYEDEXPANSION\r\n"
        "PUSHD \"%~dp0\"\r\n"
        "IF NOT EXIST \"%~nx0\" (ECHO ";
    AppendCp1251(text, u"Папка скрипта недоступна, ничего не удалено");
    text += " & pause & EXIT /B 1)";
    return text;
}

// The interpreter reads the script line by line from the file, so after it
// deleted the script it would end at the next line, before a pause there.
// So the pause comes first on the last line and the deletion after it; POPD
// drops the drive that PUSHD gave a network folder, and the (goto) ends the
// script without reading on, which would report that the script cannot be
// found.
constexpr std::string_view kClosing = "pause & DEL /F /Q /A \"%~nx0\" & POPD & (goto) 2>nul";

bool IsNameable(std::u16string_view name)
{
    if (name.empty() || name == u"." || name == u".." || name.back() == u'.' || name.back() == u' ')
        return false;
    for (const char16_t ch : name) {
        if (ch < 0x20 || ch == 0x7F || std::u16string_view(u"\"*?<>|:/\\").find(ch) != std::u16string_view::npos)
            return false;
    }
    return true;
}

// The path with backslashes, in Windows-1251 with every % doubled.
std::optional<std::string> PathText(const RelativePath& path)
{
    std::string text;
    for (const std::u16string& name : path) {
        if (!IsNameable(name))
            return std::nullopt;
        if (!text.empty())
            text += '\\';
        for (const char16_t ch : name) {
            const auto byte = ToCp1251(ch);
            if (!byte)
                return std::nullopt;
            text += static_cast<char>(*byte);
            if (ch == u'%')
                text += '%';
        }
    }
    return text;
}

// Lines built for one entry, kept only when every one of them could be.
class CLines {
public:
    // Adds `parts` as one line; false when a path cannot be named or the
    // line would be too long.
    template <typename... Parts>
    bool Add(const Parts&... parts)
    {
        std::string line;
        if (!(Append(line, parts) && ...) || line.size() > kMaxLine)
            return false;
        m_text += kLineEnd;
        m_text += line;
        return true;
    }
    const std::string& Text() const { return m_text; }

private:
    static bool Append(std::string& line, std::string_view text)
    {
        line += text;
        return true;
    }
    static bool Append(std::string& line, const RelativePath& path)
    {
        const auto text = PathText(path);
        if (text)
            line += *text;
        return text.has_value();
    }

    std::string m_text;
};

bool HoldsLinks(const Removal& removal)
{
    return std::any_of(removal.m_contents.begin(), removal.m_contents.end(), [](const Removal& inside) {
        return inside.m_kind == EntryKind::Link || inside.m_kind == EntryKind::FolderLink;
    });
}

// The lines of an entry that is no folder with contents.
bool AddEntry(CLines& lines, const Removal& removal)
{
    const RelativePath& path = removal.m_path;
    // Each line acts only on the kind the snapshot saw, so that a second run,
    // after a kind change was put in place, leaves the new entry alone: DEL
    // on a folder deletes the files in it. "R\*" exists only for a folder.
    // No line names more than the one recorded entry: no wildcard, no /S,
    // which would take what the target gained since and walk into links.
    switch (removal.m_kind) {
    case EntryKind::File:
    case EntryKind::Link:
        return lines.Add("IF NOT EXIST \"", path, "\\*\" DEL /F /Q /A \"", path, "\"");
    case EntryKind::FolderLink:
        return lines.Add("IF EXIST \"", path, "\\*\" RMDIR \"", path, "\"");
    case EntryKind::Folder:
        break;
    }
    // RMDIR without /S removes only an empty folder; one that stays is named
    // with what it holds.
    std::string kept;
    AppendCp1251(kept, u" - папка не удалена, в ней то, чего не было в снимке:");
    return lines.Add("IF EXIST \"", path, "\\*\" RMDIR \"", path, "\" 2>nul") &&
           lines.Add("IF EXIST \"", path, "\\*\" ECHO \"", path, "\"", kept) &&
           lines.Add("IF EXIST \"", path, "\\*\" DIR /B /A \"", path, "\"");
}

bool AddRemoval(CLines& lines, const Removal& removal, bool posixRoot, std::vector<int>& unnamed)
{
    if (removal.m_partner) {
        // On a target that ignores case it is the entry that the copy
        // brought, often still under the old name.
        for (const Removal& inside : removal.m_inside) {
            if (!AddRemoval(lines, inside, posixRoot, unnamed))
                unnamed.push_back(inside.m_nIndex);
        }
        return true;
    }
    if (posixRoot && (removal.m_kind == EntryKind::Link || HoldsLinks(removal)))
        return false;
    // An entry inside that cannot be named stays, and with it its folder.
    for (const Removal& inside : removal.m_contents) {
        if (!AddEntry(lines, inside))
            unnamed.push_back(inside.m_nIndex);
    }
    return AddEntry(lines, removal);
}

}  // namespace

CBatchScript::CBatchScript(bool posixRoot) : m_bPosixRoot(posixRoot), m_text(Opening()) {}

bool CBatchScript::Add(const Removal& removal, std::vector<int>& unnamed)
{
    CLines lines;
    std::vector<int> unnamedInside;
    if (!AddRemoval(lines, removal, m_bPosixRoot, unnamedInside))
        return false;
    m_text += lines.Text();
    unnamed.insert(unnamed.end(), unnamedInside.begin(), unnamedInside.end());
    return true;
}

bool CBatchScript::AddPlacement(const Placement& placement)
{
    if (m_bPosixRoot && placement.m_bLink)
        return false;
    const RelativePath& path = placement.m_path;
    const RelativePath staged = PlacedFrom(placement);
    CLines lines;
    if (!lines.Add("IF EXIST \"", staged, "\" IF NOT EXIST \"", path, "\" MOVE \"", staged, "\" \"", path, "\""))
        return false;
    m_text += lines.Text();
    return true;
}

bool CBatchScript::AddMove(const RelativePath& from, const RelativePath& to, uint64_t size)
{
    const std::string bytes = std::to_string(size);
    std::string notMoved;
    AppendCp1251(notMoved, u" - не перемещено: файла нет, он не такой, как в снимке, или имя занято");
    CLines lines;
    if (!lines.Add("IF EXIST \"", from, "\" IF NOT EXIST \"", from, "\\*\" IF NOT EXIST \"", to, "\" FOR %%F IN (\"", from,
                   "\") DO IF \"%%~zF\"==\"", bytes, "\" MOVE /Y \"", from, "\" \"", to, "\" >nul") ||
        !lines.Add("IF EXIST \"", from, "\" ECHO \"", from, "\"", notMoved))
        return false;
    m_text += lines.Text();
    return true;
}

bool CBatchScript::AddFolder(const RelativePath& path)
{
    CLines lines;
    if (!lines.Add("IF NOT EXIST \"", path, "\" MD \"", path, "\""))
        return false;
    m_text += lines.Text();
    return true;
}

std::string CBatchScript::Finish() const
{
    std::string text = m_text;
    CLines closing;
    const auto removeIfThere = [&closing](std::u16string_view name) {
        const RelativePath path{std::u16string(name)};
        closing.Add("IF EXIST \"", path, "\" DEL /F /Q /A \"", path, "\"");
    };
    if (m_bPosixRoot)
        removeIfThere(SHELL_SCRIPT_NAME);
    removeIfThere(MANIFEST_NAME);
    text += closing.Text();
    text += kLineEnd;
    text += kClosing;
    return text;
}
