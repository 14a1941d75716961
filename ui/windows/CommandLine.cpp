/*
 * Joins the arguments into one text and strips its double quotes; blanks stay, so "a b".fsi names
 * the file a b.fsi.
 */
#include "ui/windows/CommandLine.h"

#include <algorithm>

CString CommandLineText(int argc, const char* const* argv)
{
    CString text;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            text += u' ';
        text.AppendFileName(argv[i]);
    }
    return text;
}

CString CommandLinePath(const CString& commandLine)
{
    std::u16string path = commandLine.Str();
    std::erase(path, u'"');
    return CString(std::move(path));
}
