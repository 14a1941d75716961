#pragma once
// What the command line prints: buffered standard output, the entry lines
// of a table, and messages on stderr.
//
// Entry line: index, parent, first child, attributes (0x + 8 hex digits),
// creation time, last-write time, size, digest (32 hex digits), name, path,
// separated by one TAB. In name and path a backslash, TAB, CR and LF are
// written as \\, \t, \r, \n, any other control character (C0, DEL, C1)
// as the \xHH escapes of its UTF-8 bytes, and a byte that was not valid
// UTF-8 as \xHH. Every other printed name has its control characters
// escaped the same way, so that no name can steer the terminal.

#include <memory>
#include <string>
#include <string_view>

#include "engine/Attributes.h"
#include "engine/platform/CString.h"

class COutput {
public:
    COutput() = default;
    ~COutput() { Flush(); }
    COutput(const COutput&) = delete;
    COutput& operator=(const COutput&) = delete;

    void Line(std::string_view text);
    void Entry(int index, const CAttributes& item);
    void Table(const CItemTable& table);
    void Flush();

private:
    // Room for `bytes` more bytes, flushing first when needed.
    char* Reserve(size_t bytes);

    size_t m_nCapacity = 1 << 20;
    std::unique_ptr<char[]> m_pData = std::make_unique<char[]>(m_nCapacity);
    size_t m_nSize = 0;
};

// Room that the entry line of `item` may take.
size_t EntryLineRoom(const CAttributes& item);
// Writes the entry line of `item` (its newline included); returns its end.
char* PutEntryLine(char* out, int index, const CAttributes& item);

// A text as UTF-8, with the escapes of the entry lines.
std::string Escaped(std::u16string_view text);
// A text as UTF-8 for a message: control characters escaped, backslashes kept.
std::string Printable(std::u16string_view text);
// The text as a shell word that gives back its very bytes: in single quotes,
// or, when it holds a control character or a byte that is not UTF-8, as
// $'...' with those escaped (bash, ksh, zsh).
std::string ShellQuoted(std::u16string_view text);

// "tarvik-cli: message" on stderr: what concerns the command itself.
void PrintError(std::string_view message);
// PrintError, then the exit code of a usage error.
int UsageError(std::string_view message);
// "tarvik-cli: context "path": reason" on stderr, reason from an errno value.
void PrintFileError(std::string_view context, const CString& path, int error);

// printf-style %d formatting for the program's own Russian lines.
std::string WithNumber(std::string_view before, long long number, std::string_view after = {});
