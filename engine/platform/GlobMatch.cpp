#include "engine/platform/GlobMatch.h"

#include <fnmatch.h>
#include <locale.h>

namespace {

locale_t LocaleOf(const char* name)
{
    // Created once and kept: the matchers of every thread share it.
    return newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(nullptr));
}

// fnmatch's result under `locale` for this thread only; a null locale (none
// could be made) leaves the thread's own.
int MatchIn(locale_t locale, const std::string& pattern, const std::string& name)
{
    if (!locale)
        return fnmatch(pattern.c_str(), name.c_str(), 0);
    const locale_t previous = uselocale(locale);
    const int result = fnmatch(pattern.c_str(), name.c_str(), 0);
    uselocale(previous);
    return result;
}

}  // namespace

bool GlobMatches(const std::string& pattern, const std::string& name)
{
    static const locale_t utf8 = LocaleOf("C.UTF-8");
    static const locale_t bytes = LocaleOf("C");
    int result = MatchIn(utf8, pattern, name);
    // Neither a match nor a miss: text that is no UTF-8.
    if (result != 0 && result != FNM_NOMATCH)
        result = MatchIn(bytes, pattern, name);
    return result == 0;
}
