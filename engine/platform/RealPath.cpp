/*
 * Strips names off the end of a path until realpath accepts what is left, then puts them back on
 * the resolved part as plain text.
 */
#include "engine/platform/RealPath.h"

#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/platform/SystemPath.h"

namespace {

// The real path of `path`, or false when the system cannot resolve it.
bool Resolve(const std::string& path, std::string& real)
{
    // realpath allocates the result when given no buffer, hence free as the deleter.
    const std::unique_ptr<char, decltype(&::free)> resolved(::realpath(path.empty() ? "." : path.c_str(), nullptr),
                                                            &::free);
    if (!resolved)
        return false;
    real = resolved.get();
    return true;
}

void Append(std::string& base, const std::string& part)
{
    if (part.empty() || part == ".")
        return;
    if (part == "..") {
        const size_t slash = base.rfind('/');
        // "/a/b" becomes "/a", "/a" becomes "/", and "/" stays.
        base.resize(slash == 0 || slash == std::string::npos ? 1 : slash);
        return;
    }
    if (base.empty() || base.back() != '/')
        base += '/';
    base += part;
}

}  // namespace

CString RealPathAsFarAsItExists(const CString& path, CString* existing)
{
    std::string head;
    if (!ToSystemPath(path, head))
        return path;
    std::vector<std::string> missing;  // innermost first
    std::string real;
    while (!Resolve(head, real)) {
        // Nothing is left to strip, so the loop must end even though this does not resolve.
        if (head.empty() || head == "/") {
            real = head.empty() ? "." : "/";
            break;
        }
        const size_t slash = head.rfind('/');
        // With only /a existing, "/a/x/y" stores "y", then "x". A doubled slash can store an empty
        // part, which Append skips.
        missing.push_back(slash == std::string::npos ? head : head.substr(slash + 1));
        head = slash == std::string::npos ? std::string() : head.substr(0, slash == 0 ? 1 : slash);
    }
    if (existing)
        *existing = CString::FromFileName(real);
    for (auto part = missing.rbegin(); part != missing.rend(); ++part)
        Append(real, *part);
    return CString::FromFileName(real);
}
