#pragma once
// RemoveFiles.bat: the deletion script for the Windows command interpreter,
// in Windows-1251 with CR LF between lines and none after the last.
//
// A path is written only when the script can name it faithfully: every
// character has a Windows-1251 byte, and none is a control character or one
// of " * ? < > |, which a Windows name cannot hold and which would change
// what the command deletes. A % is doubled, since the interpreter would
// expand it.

#include <string>
#include <string_view>


class CBatchScript {
public:
    CBatchScript();

    // Adds the lines that delete the file or folder `path` (relative to the
    // folder the script runs in); false, and nothing added, when the path
    // cannot be named faithfully.
    bool Add(std::u16string_view path, bool folder);

    // The script's bytes, its closing lines included.
    std::string Finish() const;

private:
    void Line(std::string_view command, const std::string& quotedPath);

    std::string m_text;
};
