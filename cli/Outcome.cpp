#include "cli/Outcome.h"

void PrintWarnings(COutput& out, const CWorker& worker)
{
    if (worker.m_Warnings.IsEmpty())
        return;
    out.Line(WithNumber("Количество предупреждений: ", worker.m_Warnings.GetSize()));
    for (const CString& line : worker.m_Warnings)
        out.Line(Printable(line.Str()));
}
