/*
 * Builds a POSIX shell script as text. The constructor lays down a fixed opening with the shell
 * functions, the Add methods append calls to them, and Finish closes the script with the removal
 * of the transfer's own files. Every path passes through Quoted, and a name it refuses makes the
 * Add method return false with the script unchanged. The lines run in the order they were added,
 * so the caller decides what happens first: moves before deletions, and the removal of an old
 * entry before the placement that takes its name.
 */
#include "transfer/ShellScript.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "engine/ReservedNames.h"

namespace {

// Nothing that the environment or a user's start-up file left may change
// what a line does: aliases and functions named like the commands, CDPATH
// and the last folder of cd (every cd takes an absolute path or a name
// after "./", so that no name is "-" or an option), IFS, the locale (names
// are bytes) and PATH. dirname's output keeps its line end apart from the
// name (a folder name may end in a line end, which $(...) alone would
// drop). Each line works from the folder that holds its entry, entered one
// folder at a time, so that paths of any depth work.
constexpr std::string_view kOpening = R"sh(#!/bin/sh
unalias -a 2>/dev/null
unset -f cd dirname pwd printf rm rmdir mv chmod stat test '[' gio 2>/dev/null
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
# What goes, goes to the desktop's trash through gio, where that PATH holds it.
trash=$(command -v gio 2>/dev/null) || trash=
case $trash in
/*) [ -f "$trash" ] && [ -x "$trash" ] || trash= ;;
*) trash= ;;
esac
told=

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

# discard file|folder SHOWN ./NAME...: moves the entries of the current
# folder (files and links, or one empty folder) into the trash with gio;
# what does not go there, and everything where gio is missing, is deleted,
# and said so (SHOWN: the folder's path for the lines, ending in /).
discard() {
    kind=$1
    shown=$2
    shift 2
    if [ -n "$trash" ]; then
        "$trash" trash -- "$@" >/dev/null 2>&1
    elif [ -z "$told" ]; then
        told=1
        printf '%s\n' 'gio не найден: удаляемое удаляется безвозвратно, а не в корзину'
    fi
    for entry in "$@"; do
        if [ -e "$entry" ] || [ -L "$entry" ]; then
            [ -z "$trash" ] || printf '%s - удалено безвозвратно: в корзину не перемещается\n' "$shown${entry#./}"
            if [ "$kind" = folder ]; then
                rmdir -- "$entry"
            else
                rm -f -- "$entry"
            fi
        fi
    done
}

# remove file|link|folder PATH: only an entry of that kind, so that a second
# run leaves alone what a kind change has put in its place; a folder only
# when it is empty.
remove() {
    if ! enter 'не удалено' "$2"; then
        :
    elif [ "$1" = folder ]; then
        if ! [ -d "$leaf" ] || [ -L "$leaf" ]; then
            :
        elif [ -n "$trash" ] && holds "$leaf"; then
            kept "$2"
        elif [ -n "$trash" ]; then
            discard folder "${2%"$leaf"}" "./$leaf"
        elif ! rmdir -- "$leaf" 2>/dev/null; then
            kept "$2"
        fi
    elif [ "$1" = link ]; then
        if [ -L "$leaf" ]; then
            discard file "${2%"$leaf"}" "./$leaf"
        fi
    elif ! [ -L "$leaf" ] && ! [ -d "$leaf" ]; then
        discard file "${2%"$leaf"}" "./$leaf"
    fi
    cd -P -- "$root" || exit 1
}

# holds FOLDER: true when the folder holds anything.
holds() {
    for entry in "./$1"/* "./$1"/.[!.]* "./$1"/..?*; do
        if [ -e "$entry" ] || [ -L "$entry" ]; then
            return 0
        fi
    done
    return 1
}

# files FOLDER NAME...: removes the files NAME... of FOLDER with one call,
# each only when it is no folder and no link.
files() {
    if enter 'не удалено' "$1/"; then
        at=$1/
        shift
        count=$#
        while [ "$count" -gt 0 ]; do
            if ! [ -L "$1" ] && ! [ -d "$1" ]; then
                set -- "$@" "./$1"
            fi
            shift
            count=$((count - 1))
        done
        [ "$#" -eq 0 ] || discard file "$at" "$@"
    fi
    cd -P -- "$root" || exit 1
}

# kept PATH: names what stays in the folder $leaf: what the snapshot did not
# record, or a folder that stayed for that reason. rmdir's own error when
# the folder holds nothing.
kept() {
    left=
    count=0
    for entry in "./$leaf"/* "./$leaf"/.[!.]* "./$leaf"/..?*; do
        if [ -e "$entry" ] || [ -L "$entry" ]; then
            count=$((count + 1))
            [ "$count" -gt 10 ] || left=${left:+$left, }${entry##*/}
        fi
    done
    if [ "$count" -eq 0 ]; then
        rmdir -- "$leaf"
        return
    fi
    [ "$count" -le 10 ] || left="$left и ещё $((count - 10))"
    printf '%s - папка не удалена, в ней то, чего не было в снимке: %s\n' "$1" "$left"
}

# place STAGED PATH: puts an entry that changed its kind, or one that
# travelled under a transfer name, in place; it lies beside it.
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
# move SIZE MODE OLD NEW: a file of the target takes its new name, before
# any deletion, when it is at its old one with the size the snapshot saw
# and the new name is free; what could not move is named, and the next
# comparison lists it again.
move() {
    moved=
    if enter 'не перемещено' "$3" && [ -f "$leaf" ] && ! [ -L "$leaf" ] &&
        [ "$(stat -c %s -- "./$leaf" 2>/dev/null)" = "$1" ]; then
        from=$(pwd -P && echo x) || exit 1
        from=${from%??}/$leaf
        cd -P -- "$root" || exit 1
        if ! enter 'не перемещено' "$4"; then
            :
        elif [ -e "$leaf" ] || [ -L "$leaf" ]; then
            printf '%s - не перемещено: имя %s уже занято\n' "$3" "$4"
            moved=no
        elif mv -- "$from" "./$leaf"; then
            chmod -- "$2" "./$leaf"
            moved=yes
        fi
    fi
    cd -P -- "$root" || exit 1
    [ -n "$moved" ] || printf '%s - не перемещено в %s: файла нет или он не такой, как в снимке\n' "$3" "$4"
}

# folder PATH: makes an empty folder that the transfer brings, where it is
# missing.
folder() {
    if enter 'не создано' "$1" && ! [ -e "$leaf" ] && ! [ -L "$leaf" ]; then
        mkdir -- "$leaf"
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

)sh";

// A name must be exactly one step of a path. An empty name, a dot name or one with a slash inside
// would make the joined path lead to another entry.
bool IsNameable(std::u16string_view name)
{
    // The length is given because the array holds a zero character, at which a view made from the
    // bare literal would end.
    constexpr std::u16string_view kNotInAName(u"/\0", 2);
    return !name.empty() && name != u"." && name != u".." &&
           name.find_first_of(kNotInAName) == std::u16string_view::npos;
}

// The words are the first argument of the script's remove function, which tests for folder and
// link and treats anything else as a file, so both sides must use the same spelling. Both kinds of
// link give link, since the script tests them alike with -L.
const char* KindWord(EntryKind kind)
{
    switch (kind) {
    case EntryKind::File: return "file";
    case EntryKind::Folder: return "folder";
    case EntryKind::Link:
    case EntryKind::FolderLink: break;
    }
    return "link";
}

// The path's bytes in single quotes; a quote inside becomes '\''.
std::optional<std::string> Quoted(const RelativePath& path)
{
    // The names a and it's give 'a/it'\''s'. One unfit name refuses the whole path, as leaving it
    // out would name a different entry.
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

// Files of one folder share a line, up to this many: one rm for them.
constexpr size_t kFilesALine = 100;

bool IsFileIn(const Removal& removal, const RelativePath& folder)
{
    // True only for files directly in the folder: for a/b, a/b/f counts and a/b/c/f does not. The
    // size test comes first, so that std::equal never reads past the end of the shorter path.
    const RelativePath& path = removal.m_path;
    return removal.m_kind == EntryKind::File && path.size() == folder.size() + 1 &&
           std::equal(folder.begin(), folder.end(), path.begin());
}

// The line for the files that start at contents[next], all in one folder;
// `next` then names the entry after them.
bool AddFilesOfAFolder(std::string& text, const std::vector<Removal>& contents, size_t& next)
{
    const RelativePath& first = contents[next].m_path;
    // Needs a path of at least one name, as the last one is cut off.
    const RelativePath folder(first.begin(), first.end() - 1);
    const auto quotedFolder = Quoted(folder);
    if (!quotedFolder)
        return false;
    std::string line = "files " + *quotedFolder;
    // The caller has checked that the first entry is a file, so at least one is taken and next
    // moves on, without which the loop in AddRecorded would not end. 250 neighbouring files of one
    // folder give lines of 100, 100 and 50.
    for (size_t count = 0; next < contents.size() && count < kFilesALine && IsFileIn(contents[next], folder);
         ++next, ++count) {
        // The last name alone goes through Quoted as a path of one step; the script has already
        // entered the folder when it uses it.
        const auto name = Quoted(RelativePath{contents[next].m_path.back()});
        if (!name)
            return false;
        line += " " + *name;
    }
    // Appended only once the line is complete.
    text += line + "\n";
    return true;
}

// The lines that remove the entry as the snapshot recorded it, what it held first.
bool AddRecorded(std::string& text, const Removal& removal)
{
    // What a folder holds comes before the folder, because the script removes only empty ones. A
    // folder a with files x and y and a folder b holding z gives: files 'a' 'x' 'y', files 'a/b'
    // 'z', remove folder 'a/b', remove folder 'a'. A failure can leave earlier lines in text, so
    // the caller must drop it.
    const std::vector<Removal>& contents = removal.m_contents;
    for (size_t next = 0; next < contents.size();) {
        if (contents[next].m_kind == EntryKind::File) {
            if (!AddFilesOfAFolder(text, contents, next))
                return false;
        } else if (!AddRecorded(text, contents[next++])) {
            return false;
        }
    }
    const auto path = Quoted(removal.m_path);
    if (!path)
        return false;
    text += "remove " + std::string(KindWord(removal.m_kind)) + " " + *path + "\n";
    return true;
}

// Decides in the script, not here, whether an old name and its partner are one entry, since only
// the target's file system can tell.
bool AddRemoval(std::string& text, const Removal& removal)
{
    const bool folder = removal.m_kind == EntryKind::Folder;
    // On a drive that ignores case (vfat, exFAT) a case rename is the entry
    // that the copy brought; such a drive holds no links.
    const bool caseRename =
        removal.m_partner && !removal.m_bPartnerLink && (folder || removal.m_kind == EntryKind::File);
    if (!caseRename)
        return AddRecorded(text, removal);
    const auto path = Quoted(removal.m_path);
    const auto partner = Quoted(*removal.m_partner);
    if (!path || !partner)
        return false;
    // -ef is true when both names lead to the same device and inode. Where case matters, the old
    // name is a separate entry or is missing, the test fails and the normal removal runs.
    const std::string sameEntry = "[ " + *path + " -ef " + *partner + " ]";
    if (!folder) {
        // For README renamed to readme the line is [ 'README' -ef 'readme' ] || remove file
        // 'README': the removal is skipped where it would delete the file just copied.
        text += sameEntry + " || remove file " + *path + "\n";
        return true;
    }
    text += "if " + sameEntry + "; then\n";
    // The shell does not accept an empty branch after then; the colon is a command that does
    // nothing.
    if (removal.m_inside.empty())
        text += ":\n";
    // The folder is the one in use, so it stays and only the entries listed inside go. They come
    // back through AddRemoval because they can be case renames themselves.
    for (const Removal& inside : removal.m_inside) {
        if (!AddRemoval(text, inside))
            return false;
    }
    text += "else\n";
    // Here the old folder is an entry of its own and goes with everything recorded in it.
    if (!AddRecorded(text, removal))
        return false;
    text += "fi\n";
    return true;
}

}  // namespace

CShellScript::CShellScript() : m_text(kOpening) {}

bool CShellScript::Add(const Removal& removal)
{
    // Collected apart, because a refusal deep inside a folder may come after some lines are
    // already written; none of them reaches the script then.
    std::string lines;
    if (!AddRemoval(lines, removal))
        return false;
    m_text += lines;
    return true;
}

// The staged name comes first, as the script's place function expects. That function enters the
// folder of the final path and uses only the last name of the staged one, so both must lie in the
// same folder. It leaves a taken name alone, so the old entry has to be removed by an earlier
// line.
bool CShellScript::AddPlacement(const Placement& placement)
{
    const auto quotedPath = Quoted(placement.m_path);
    const auto quotedStaged = Quoted(PlacedFrom(placement));
    if (!quotedPath || !quotedStaged)
        return false;
    m_text += "place " + *quotedStaged + " " + *quotedPath + "\n";
    return true;
}

bool CShellScript::AddMove(const RelativePath& from, const RelativePath& to, uint64_t size, uint32_t mode)
{
    const auto quotedFrom = Quoted(from);
    const auto quotedTo = Quoted(to);
    if (!quotedFrom || !quotedTo)
        return false;
    char octal[8];
    // Keeps the permission bits and the sticky bit and drops the file type, setuid and setgid:
    // 0104755 becomes 0755. The mask leaves at most four octal digits, which fit the buffer with
    // their end.
    std::snprintf(octal, sizeof octal, "%04o", static_cast<unsigned>(mode & 01777));
    // The size is written in plain decimal because the script compares it as text with what stat
    // prints.
    m_text += "move " + std::to_string(size) + " " + octal + " " + *quotedFrom + " " + *quotedTo + "\n";
    return true;
}

// The script makes one level with mkdir and enters only folders that exist, so a parent must be
// added before the folders in it.
bool CShellScript::AddFolder(const RelativePath& path)
{
    const auto quoted = Quoted(path);
    if (!quoted)
        return false;
    m_text += "folder " + *quoted + "\n";
    return true;
}

// The line acts only on a file that is at its path when it runs, so it belongs after any line that
// brings the file there.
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

// Works on a copy, so the script can still grow and be finished again.
std::string CShellScript::Finish() const
{
    std::string text = m_text;
    // The names are relative, which works because each function returns to the root folder when it
    // is done. With -f, files that are not there cause no error. The script deletes itself here
    // too, so this has to stay the last line.
    text += "rm -f --";
    // The apply's mark and receipt, too, where the transfer folder was applied before it was copied over by hand.
    for (const std::u16string_view name : {BATCH_SCRIPT_NAME, SHELL_SCRIPT_NAME, MANIFEST_NAME, APPLIED_MARK_NAME,
                                           JOURNAL_NAME, RECEIPT_NAME, RECEIPT_TEXT_NAME})
        text += " " + *Quoted(RelativePath{std::u16string(name)});
    text += "\n";
    return text;
}

// Between single quotes the shell takes each byte literally except the quote itself. So a quote
// closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'. Empty input
// gives '', which is still one argument.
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
