#include "transfer/MediumTraits.h"

#include "engine/ReservedNames.h"
#include "engine/platform/CFile.h"
#include "engine/platform/FileMetadata.h"
#include "engine/platform/FileSystem.h"
#include "engine/platform/FreeSpace.h"

namespace {

// The characters that FAT, exFAT and Windows refuse in a name, control
// characters aside.
constexpr char16_t kWindowsRefused[] = u":?*<>|\"\\";
constexpr char16_t kProbeBase[] = u"probe-";
constexpr uint32_t kProbeModes[] = {0640, 0751};

bool IsNonUtf8Byte(char16_t ch)
{
    // CString keeps a byte that is not UTF-8 as U+DC80 + byte.
    return ch >= 0xDC80 && ch <= 0xDCFF;
}

// An empty file made anew; false when the medium refuses it.
bool MakeEmptyFile(const CString& path)
{
    CFile file;
    if (!file.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::modeNoFollow))
        return false;
    file.Abort();
    return true;
}

class CProbe {
public:
    explicit CProbe(const CString& folder) : m_folder(folder) {}

    // True when a file of this name can be made and is there under it.
    bool MakesFile(std::u16string_view name) const
    {
        const CString path = PathOf(name);
        if (!MakeEmptyFile(path))
            return false;
        EntryMetadata metadata;
        const bool there = ReadEntryMetadata(path, metadata) && metadata.kind == EntryKind::File;
        RemoveFile(path);
        return there;
    }

    // True when a file made as `name` stands under `stripped` instead.
    bool Stripped(std::u16string_view name, std::u16string_view stripped) const
    {
        const CString path = PathOf(name);
        if (!MakeEmptyFile(path))
            return false;
        const bool changed = PathFileExists(PathOf(stripped));
        RemoveFile(path);
        RemoveFile(PathOf(stripped));
        return changed;
    }

    bool CaseBlind() const
    {
        const CString path = PathOf(u"case-a");
        if (!MakeEmptyFile(path))
            return false;
        const bool blind = PathFileExists(PathOf(u"CASE-A"));
        RemoveFile(path);
        return blind;
    }

    bool HoldsLinks() const
    {
        const CString path = PathOf(u"link");
        const CString text = u"a:b/c";
        CString read;
        const bool made = CreateSymbolicLink(text, path);
        const bool holds = made && ReadLinkTarget(path, read) && read == text;
        if (made)
            RemoveFile(path);
        return holds;
    }

    bool HoldsModes() const
    {
        const CString path = PathOf(u"mode");
        if (!MakeEmptyFile(path))
            return true;
        bool holds = true;
        for (const uint32_t mode : kProbeModes) {
            EntryMetadata wanted;
            wanted.permissions = mode;
            EntryMetadata read;
            holds = holds && SetPermissions(path, wanted) && ReadEntryMetadata(path, read) && read.permissions == mode;
        }
        RemoveFile(path);
        return holds;
    }

private:
    CString PathOf(std::u16string_view name) const
    {
        return m_folder + PATH_SEPARATOR + TemporaryName(CString(kProbeBase) + name);
    }

    const CString& m_folder;
};

}  // namespace

bool MediumTraits::HoldsName(std::u16string_view name) const
{
    if (refusesTrailingDotOrBlank && !name.empty() && (name.back() == u'.' || name.back() == u' '))
        return false;
    for (const char16_t ch : name) {
        if (refusedCharacters.find(ch) != std::u16string::npos || (refusesNonUtf8 && IsNonUtf8Byte(ch)))
            return false;
    }
    return true;
}

MediumTraits ProbeMedium(const CString& folder)
{
    MediumTraits traits;
    VolumeType type;
    if (GetVolumeType(folder, type)) {
        traits.typeName = type.name;
        traits.largestFile = type.largestFile;
    }
    VolumeSpace space;
    traits.sizeKnown = !GetVolumeSpace(folder, space) || space.sizeKnown;
    const CProbe probe(folder);
    if (!probe.MakesFile(u"plain"))
        return traits;  // nothing can be tried here: the copy's own errors will tell
    traits.holdsLinks = probe.HoldsLinks();
    traits.holdsModes = probe.HoldsModes();
    traits.caseBlind = probe.CaseBlind();
    // A driver may also take such a name and drop its end silently.
    traits.refusesTrailingDotOrBlank =
        !probe.MakesFile(u"dot.") || !probe.MakesFile(u"blank ") || probe.Stripped(u"dot.", u"dot");
    traits.refusesNonUtf8 = !probe.MakesFile(CString::FromFileName("byte-\xff").Str());
    for (char16_t ch = 1; ch < 0x20; ++ch) {
        if (!probe.MakesFile(std::u16string(1, ch)))
            traits.refusedCharacters += ch;
    }
    for (const char16_t ch : std::u16string_view(kWindowsRefused)) {
        if (!probe.MakesFile(std::u16string(1, ch)))
            traits.refusedCharacters += ch;
    }
    return traits;
}
