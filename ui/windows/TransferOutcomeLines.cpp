/*
 * Turns the outcome of a copy into the ordered lines of the window's log, each with its text, a
 * time stamp flag and an icon. The general report lines come first, then what was or was not there
 * to do, how to apply the transfer on the target, and last why the snapshot stays as it is. The
 * helpers that build one sentence return an empty string when there is nothing to say, and the
 * caller tests for that before it adds a line. The outcome is only read, and nothing is kept
 * between calls.
 */
#include "ui/windows/TransferOutcomeLines.h"

#include "engine/ReservedNames.h"
#include "store/SnapshotNames.h"
#include "transfer/ShellScript.h"
#include "ui/views/ImageIndex.h"
#include "ui/windows/ReportLines.h"

namespace {

// The number lands after the text, so callers pass a phrase ending in a colon and a space, and the
// Russian noun need not agree with the count.
CString WithCount(const char16_t* text, int count) { return text + DecimalText(count); }

int ImageOf(ReportLineKind kind)
{
    // Without a default label a compiler can warn when a new kind is not handled here; the return
    // below the switch covers such a value with the info icon.
    switch (kind) {
    case ReportLineKind::Info: return IMG_INFO;
    case ReportLineKind::Warning: return IMG_WARNING;
    case ReportLineKind::Error: return IMG_ERROR;
    }
    return IMG_INFO;
}

// How the transfer reaches the target: the guarded apply, which checks the
// transfer and keeps what changed on the target since its snapshot.
CString ApplyLine(const TransferOutcome& outcome)
{
    // Ends in a space because the target folder, or the placeholder for it, follows as the last
    // argument.
    const CString run = u"Чтобы применить передачу на целевом компьютере, выполните: tarvik-cli apply " +
                        ShellQuoted(outcome.transfer) + u" ";
    switch (outcome.apply) {
    case ApplyTarget::None: return {};
    case ApplyTarget::Unknown: return run + u"ПАПКА, где ПАПКА - целевая папка";
    case ApplyTarget::Posix: return run + ShellQuoted(outcome.target);
    // This case gives steps to do by hand instead of a command, so the paths stand in plain
    // quotation marks and do not go through ShellQuoted.
    case ApplyTarget::Windows: {
        const CString copy = u"Чтобы применить передачу на целевом компьютере, скопируйте содержимое папки \"" +
                             outcome.transfer + u"\" в \"" + outcome.target + u"\"";
        const CString mark = u", а затем создайте в папке \"" + outcome.transfer + u"\" пустой файл " +
                             CString(APPLIED_MARK_NAME) + u" (передача будет считаться применённой)";
        // The mark comes last with or without a script: copy, run RemoveFiles.bat if there is one,
        // then create the empty file. Made earlier, it would declare a transfer applied while
        // steps were still open.
        return (outcome.deleteScript ? copy + u", затем запустите там RemoveFiles.bat" : copy) + mark;
    }
    }
    return {};
}

// Why the snapshot stays as it is; empty when nothing keeps it or the lines
// before say it already.
CString NotUpdatedLine(const TransferOutcome& outcome)
{
    switch (outcome.update) {
    case UpdateBlock::None:
    case UpdateBlock::Refused:
    case UpdateBlock::NothingChanged:
    case UpdateBlock::EarlierReplaced: return {};
    case UpdateBlock::Stopped: return u"Снимок не обновлён: копирование прервано, получатель не получит всех изменений.";
    case UpdateBlock::Errors:
        return u"Снимок не обновлён: из-за ошибок копирования получатель не получит всех изменений, "
               u"следующее сравнение найдёт их снова.";
    case UpdateBlock::Warnings: return u"Снимок не обновлён: при сравнении часть источника не удалось прочитать.";
    case UpdateBlock::NoDeletionScript:
        return WithCount(u"Снимок не обновлён: скрипт удаления не создан, а удалить нужно объектов: ", outcome.deletions);
    case UpdateBlock::MostDeleted: return u"Снимок не обновлён: скрипт удаления удалит больше половины объектов снимка.";
    }
    return {};
}

}  // namespace

std::vector<OutcomeLogLine> TransferOutcomeLogLines(const TransferOutcome& outcome, const CStringList& errors)
{
    std::vector<OutcomeLogLine> lines;
    for (const CopyReportLine& line : CopyReportLines(outcome, errors))
        lines.push_back({line.text, line.timeStamp, ImageOf(line.kind)});
    // Both conditions count: an outcome of only deletions whose script removes 0 objects gets no
    // line here.
    if (outcome.end == CopyEnd::OnlyDeletions && outcome.scriptDeletions > 0)
        lines.push_back(
            {WithCount(u"Копировать нечего. Скрипт удаления удалит объектов: ", outcome.scriptDeletions), true, IMG_INFO});
    // A snapshot updated for the lost transfer already counts its changes as delivered, so a new
    // comparison would not find them. That is why the text names both the backup and the current
    // snapshot file.
    if (outcome.earlier == EarlierTransfer::Replaced)
        lines.push_back({u"Прежняя передача в папке " + outcome.transfer +
                             u" удалена, не будучи применённой. Если снимок был обновлён по ней, целевой компьютер не "
                             u"получит её изменений и эта передача их не несёт: верните прежний снимок (" +
                             SnapshotBackupName(outcome.snapshotFile) + u" вместо " + outcome.snapshotFile +
                             u") и повторите сравнение и копирование.",
                         true, IMG_WARNING});
    // The target is said to match the source only when no earlier transfer is involved. Any other
    // value of earlier, Replaced included, takes the second branch, where the match depends on
    // that transfer being applied.
    if (outcome.end == CopyEnd::NothingToDo && outcome.earlier == EarlierTransfer::None)
        lines.push_back({u"Копировать и удалять нечего: целевая папка уже совпадает с источником.", true, IMG_INFO});
    else if (outcome.end == CopyEnd::NothingToDo)
        lines.push_back({u"Копировать и удалять нечего. Снимок уже обновлён прежним копированием: целевая папка "
                         u"совпадёт с источником, когда та передача будет применена. Примените её на целевом "
                         u"компьютере, если это ещё не сделано.",
                         true, IMG_INFO});
    // An empty text, as for ApplyTarget::None, also skips the applyOnly warning nested below,
    // which makes sense only beside apply instructions.
    if (const CString apply = ApplyLine(outcome); !apply.IsEmpty()) {
        // After a stop the same instructions are still given, but inside a warning that the
        // transfer is partial and carries no deletions.
        if (outcome.end == CopyEnd::Stopped)
            lines.push_back({u"Передача неполная: на целевом компьютере можно применить только то, что успело "
                             u"скопироваться, без удалений. " + apply,
                             true, IMG_WARNING});
        else
            lines.push_back({apply, true, IMG_INFO});
        if (outcome.applyOnly > 0)
            lines.push_back({u"Только tarvik-cli apply восстановит точно элементов передачи: " +
                                 CString::FromUtf8(std::to_string(outcome.applyOnly)) +
                                 u" (носитель не хранит для них ссылок, прав или точного времени либо хранит их "
                                 u"частями); при копировании вручную они останутся такими, какими их хранит носитель.",
                             true, IMG_WARNING});
    }
    // Mostly a wrong or empty source folder (an unmounted drive): said before the user decides.
    if (outcome.mostDeleted)
        lines.push_back({WithCount(u"Скрипт удаления удалит больше половины объектов снимка: ", outcome.deletions) +
                             u". Проверьте, что выбрана нужная папка источника, прежде чем обновлять снимок",
                         false, IMG_WARNING});
    // Added last and without a time stamp, like the warning about deletions above it.
    if (const CString why = NotUpdatedLine(outcome); !why.IsEmpty())
        lines.push_back({why, false, IMG_WARNING});
    return lines;
}
