#include "transfer/ShellScript.h"

#include <cstdio>
#include <optional>

#include "transfer/ReservedNames.h"

namespace {

// Nothing that the environment or a user's start-up file left may change
// what a line does: aliases and functions named like the commands, CDPATH
// and the last folder of cd (every cd takes an absolute path or a name
// after "./", so that no name is "-" or an option), IFS, the locale (names
// are bytes) and PATH. dirname's output keeps its line end apart from the
// name (a folder name may end in a line end, which $(...) alone would
// drop). Each line works from the folder that holds its entry, entered one
// folder at a time, so that paths of any depth work.
constexpr std::string_view kOpening = R"(#!/bin/sh
unalias -a 2>/dev/null
unset -f cd dirname pwd printf rm rmdir mv chmod test '[' 2>/dev/null
unset CDPATH ENV BASH_ENV
IFS=$(printf ' \t\n_')
IFS=${IFS%_}
LC_ALL=C
export LC_ALL
PATH=$(command -p getconf PATH 2>/dev/null) && [ -n "$PATH" ] || PATH=/usr/bin:/bin
export PATH
set -u +e +f
here=$(dirname -- "$0" && echo x) || exit 1
here=${here%??}
case $here in
/*) ;;
*) here=./$here ;;
esac
cd -P -- "$here" || exit 1
root=$(pwd -P && echo x) || exit 1
root=${root%??}

# enter WHAT PATH: changes, folder by folder, to the folder that holds PATH,
# whose last name is then in $leaf. False when a folder on the way is
# missing, and after a line (WHAT: what was not done) when one is a link.
enter() {
    leaf=$2
    walked=
    while :; do
        case $leaf in
        */*) ;;
        *) return 0 ;;
        esac
        folder=${leaf%%/*}
        leaf=${leaf#*/}
        walked=${walked:+$walked/}$folder
        if [ -L "$folder" ]; then
            printf '%s - %s: папка %s - символическая ссылка\n' "$2" "$1" "$walked"
            return 1
        fi
        [ -d "$folder" ] || return 1
        cd -P -- "./$folder" || return 1
    done
}

# remove file|link|folder PATH: only an entry of that kind, so that a second
# run leaves alone what a kind change has put in its place.
remove() {
    if ! enter 'не удалено' "$2"; then
        :
    elif [ "$1" = folder ]; then
        if [ -d "$leaf" ] && ! [ -L "$leaf" ]; then
            rm -rf -- "$leaf"
        fi
    elif [ "$1" = link ]; then
        if [ -L "$leaf" ]; then
            rm -f -- "$leaf"
        fi
    elif ! [ -L "$leaf" ] && ! [ -d "$leaf" ]; then
        rm -f -- "$leaf"
    fi
    cd -P -- "$root" || exit 1
}

# place STAGED PATH: puts an entry that changed its kind in place; the
# staged entry lies beside it.
place() {
    staged=${1##*/}
    if ! enter 'не перемещено' "$2"; then
        :
    elif ! [ -e "$staged" ] && ! [ -L "$staged" ]; then
        :
    elif [ -e "$leaf" ] || [ -L "$leaf" ]; then
        printf '%s - не перемещено: это имя уже занято\n' "$2"
    else
        mv -- "$staged" "$leaf"
    fi
    cd -P -- "$root" || exit 1
}

# mode MODE PATH: gives a file (never a link or a folder) the source's
# permission bits; its content is already on the target.
mode() {
    if ! enter 'права не изменены' "$2"; then
        :
    elif [ -f "$leaf" ] && ! [ -L "$leaf" ]; then
        chmod -- "$1" "$leaf"
    fi
    cd -P -- "$root" || exit 1
}

)";

bool IsNameable(std::u16string_view name)
{
    constexpr std::u16string_view kNotInAName(u"/\0", 2);
    return !name.empty() && name != u"." && name != u".." &&
           name.find_first_of(kNotInAName) == std::u16string_view::npos;
}

// The path's bytes in single quotes; a quote inside becomes '\''.
std::optional<std::string> Quoted(const RelativePath& path)
{
    CString joined;
    for (const std::u16string& name : path) {
        if (!IsNameable(name))
            return std::nullopt;
        if (!joined.IsEmpty())
            joined += u'/';
        joined += std::u16string_view(name);
    }
    return ShellQuoted(joined.ToFileName());
}

bool AddRemoval(std::string& text, const Removal& removal)
{
    const auto path = Quoted(removal.m_path);
    if (!path)
        return false;
    const bool folder = removal.m_kind == EntryKind::Folder;
    const char* kind = folder ? "folder " : removal.m_kind == EntryKind::File ? "file " : "link ";
    const std::string remove = "remove " + std::string(kind) + *path + "\n";
    // On a drive that ignores case (vfat, exFAT) a case rename is the entry
    // that the copy brought; such a drive holds no links.
    const bool caseRename =
        removal.m_partner && !removal.m_bPartnerLink && (folder || removal.m_kind == EntryKind::File);
    if (!caseRename) {
        text += remove;
        return true;
    }
    const auto partner = Quoted(*removal.m_partner);
    if (!partner)
        return false;
    const std::string sameEntry = "[ " + *path + " -ef " + *partner + " ]";
    if (!folder) {
        text += sameEntry + " || " + remove;
        return true;
    }
    text += "if " + sameEntry + "; then\n";
    if (removal.m_inside.empty())
        text += ":\n";
    for (const Removal& inside : removal.m_inside) {
        if (!AddRemoval(text, inside))
            return false;
    }
    text += "else\n" + remove + "fi\n";
    return true;
}

}  // namespace

CShellScript::CShellScript() : m_text(kOpening) {}

bool CShellScript::Add(const Removal& removal)
{
    std::string lines;
    if (!AddRemoval(lines, removal))
        return false;
    m_text += lines;
    return true;
}

bool CShellScript::AddPlacement(const Placement& placement)
{
    const auto quotedPath = Quoted(placement.m_path);
    const auto quotedStaged = Quoted(StagedPath(placement.m_path));
    if (!quotedPath || !quotedStaged)
        return false;
    m_text += "place " + *quotedStaged + " " + *quotedPath + "\n";
    return true;
}

bool CShellScript::AddModeChange(const RelativePath& path, uint32_t mode)
{
    const auto quoted = Quoted(path);
    if (!quoted)
        return false;
    char octal[8];
    std::snprintf(octal, sizeof octal, "%04o", static_cast<unsigned>(mode & 01777));
    m_text += std::string("mode ") + octal + " " + *quoted + "\n";
    return true;
}

std::string CShellScript::Finish() const
{
    std::string text = m_text;
    text += "rm -f --";
    // The apply's mark, too, where the transfer folder was applied before it was copied over by hand.
    for (const std::u16string_view name : {BATCH_SCRIPT_NAME, SHELL_SCRIPT_NAME, MANIFEST_NAME, APPLIED_MARK_NAME})
        text += " " + *Quoted(RelativePath{std::u16string(name)});
    text += "\n";
    return text;
}

std::string ShellQuoted(std::string_view bytes)
{
    std::string quoted = "'";
    for (const char byte : bytes) {
        if (byte == '\'')
            quoted += "'\\''";
        else
            quoted += byte;
    }
    return quoted + "'";
}
