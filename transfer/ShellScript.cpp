#include "transfer/ShellScript.h"

namespace {

// The path's bytes in single quotes; a quote inside becomes '\''.
std::string Quoted(const CString& path)
{
    std::string quoted = "'";
    for (const char byte : path.ToFileName()) {
        if (byte == '\'')
            quoted += "'\\''";
        else
            quoted += byte;
    }
    quoted += '\'';
    return quoted;
}

}  // namespace

CShellScript::CShellScript() : m_text("#!/bin/sh\nset -u\n") {}

bool CShellScript::Add(const CString& path, bool folder)
{
    if (path.Find(u'\0') >= 0)
        return false;
    m_text += folder ? "rm -rf -- " : "rm -f -- ";
    m_text += Quoted(path);
    m_text += '\n';
    return true;
}

std::string CShellScript::Finish() const { return m_text + "rm -f -- 'RemoveFiles.bat' 'RemoveFiles.sh'\n"; }

bool IsPosixRoot(std::u16string_view root)
{
    const bool driveLetter = root.size() >= 2 && root[1] == u':' &&
                             ((root[0] >= u'A' && root[0] <= u'Z') || (root[0] >= u'a' && root[0] <= u'z'));
    return !driveLetter && !root.starts_with(u'\\');
}
