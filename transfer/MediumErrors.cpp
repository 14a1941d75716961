/*
 * Puts a probable cause in front of the system's own error text. CauseOf picks it from the step
 * and the errno together, because one code means different things: EPERM is a refused name when an
 * entry is made, but missing link support when a link is made. MediumErrorText joins the two
 * texts.
 */
#include "transfer/MediumErrors.h"

#include <cerrno>

#include "engine/platform/SystemError.h"

namespace {

constexpr char16_t kNoRoom[] = u"на носителе нет места";
constexpr char16_t kTooLarge[] = u"файл больше, чем принимает файловая система носителя";
constexpr char16_t kNameRefused[] = u"имя не допускается файловой системой носителя";
constexpr char16_t kNoLinks[] = u"носитель не хранит символические ссылки";

const char16_t* CauseOf(MediumStep step, int error, bool sizeUnknown)
{
    // Tested before the step, since a full medium or a used-up quota can stop any of them.
    if (error == ENOSPC || error == EDQUOT)
        return kNoRoom;
    switch (step) {
    case MediumStep::Write:
        if (error == EFBIG)
            return kTooLarge;
        return error == EPERM && sizeUnknown ? kNoRoom : nullptr;
    case MediumStep::MakeEntry:
        // exfat-fuse answers a refused character with ENOENT, fusefat with EPERM.
        return error == EINVAL || error == EILSEQ || error == ENAMETOOLONG || error == EPERM || error == ENOENT
                   ? kNameRefused
                   : nullptr;
    case MediumStep::MakeLink:
        return error == ENOSYS || error == EPERM || error == EOPNOTSUPP ? kNoLinks : nullptr;
    }
    return nullptr;
}

}  // namespace

CString MediumErrorText(MediumStep step, int error, bool sizeUnknown)
{
    const char16_t* cause = CauseOf(step, error, sizeUnknown);
    return cause ? CString(cause) + u": " + FormatSystemError(error) : FormatSystemError(error);
}
