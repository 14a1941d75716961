/*
 * Joins a path, a fixed Russian phrase and, where there is an error number, its system text into
 * one line.
 */
#include "compare/WalkWarnings.h"

#include "engine/platform/SystemError.h"

CString WarningLine(const WalkFailure& failure)
{
    const char16_t* what = failure.m_bListing ? u" - папку не удалось прочитать: " : u" - не удалось получить сведения: ";
    return failure.m_strPath + what + FormatSystemError(failure.m_nError);
}

CString UnreadDigestLine(const CString& path, int error)
{
    return path + u" - не удалось прочитать файл, он считается неизменным: " + FormatSystemError(error);
}

CString EmptySourceLine(const CString& root)
{
    // No error text here: an empty folder was read without failure.
    return root + u" - папка источника пуста, удаления не записаны";
}
