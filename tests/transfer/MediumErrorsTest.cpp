// Error lines name the cause a user can act on, the system's reason after it.

#include <gtest/gtest.h>

#include <cerrno>

#include "engine/platform/SystemError.h"
#include "transfer/MediumErrors.h"

// Feeds pairs of failed step and errno to MediumErrorText and compares the whole line. The same
// errno can mean different things by step, so both are given, along with whether the medium's size
// is unknown.
TEST(MediumErrorsTest, TheCauseComesFirstAndTheSystemsReasonStays)
{
    // EPERM shows the choice: on a write it means a full medium only if the size is unknown, while
    // on making an entry it means a refused name.
    const struct {
        MediumStep step;
        int error;
        bool sizeUnknown;
        const char* cause;  // empty: the system's text alone
    } cases[] = {
        {MediumStep::Write, ENOSPC, false, "на носителе нет места"},
        {MediumStep::Write, EFBIG, false, "файл больше, чем принимает файловая система носителя"},
        {MediumStep::Write, EPERM, true, "на носителе нет места"},  // fusefat, full
        {MediumStep::Write, EPERM, false, ""},
        {MediumStep::Write, EIO, false, ""},
        {MediumStep::MakeEntry, ENOENT, false, "имя не допускается файловой системой носителя"},  // exfat-fuse
        {MediumStep::MakeEntry, EPERM, false, "имя не допускается файловой системой носителя"},   // fusefat
        {MediumStep::MakeEntry, ENOSPC, false, "на носителе нет места"},
        {MediumStep::MakeEntry, EACCES, false, ""},
        {MediumStep::MakeLink, ENOSYS, false, "носитель не хранит символические ссылки"},
        {MediumStep::MakeLink, EEXIST, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.error) + " " + c.cause);
        // The expected text comes from the same formatter, so the test does not depend on the
        // system's wording.
        const std::string system = FormatSystemError(c.error).ToFileName();
        // An empty cause leaves the system's text alone, with no colon before it, as for EIO on a
        // write.
        const std::string expected = *c.cause ? std::string(c.cause) + ": " + system : system;
        EXPECT_EQ(MediumErrorText(c.step, c.error, c.sizeUnknown).ToFileName(), expected);
    }
}
