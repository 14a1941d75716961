/*
 * Manages the two heap texts of an entry and builds table records from listing entries. The name
 * lies either in its own buffer or behind the path in the path's buffer, and m_bNameInPathBuffer
 * tells which. Whatever frees, replaces or hands over a text has to respect that flag, so copying,
 * moving and setting go through a few shared helpers.
 */
#include "engine/Attributes.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/platform/DirectoryListing.h"

namespace {

// A fresh buffer of length + 1 code units, or null for the empty text.
char16_t* Duplicate(const char16_t* text, size_t length)
{
    if (!text || length == 0)
        return nullptr;
    auto* copy = new char16_t[length + 1];
    std::memcpy(copy, text, length * sizeof(char16_t));
    copy[length] = u'\0';
    return copy;
}

}  // namespace

CAttributes::CAttributes(const CAttributes& other)
{
    CopyScalars(other);
    const std::u16string_view name = other.NameView(), path = other.PathView();
    // Two non-empty texts are merged into one buffer, even when `other` holds them in two;
    // otherwise each present text gets its own.
    if (!name.empty() && !path.empty()) {
        SetTexts(name, path);
    } else {
        m_pszName = Duplicate(name.data(), name.size());
        m_pszPath = Duplicate(path.data(), path.size());
    }
    m_nNameLen = other.m_nNameLen;  // a length field of 0 or less stays as it was
    m_nPathLen = other.m_nPathLen;
}

CAttributes::CAttributes(CAttributes&& other) noexcept
{
    CopyScalars(other);
    TakeTexts(other);
}

CAttributes& CAttributes::operator=(const CAttributes& other)
{
    if (this != &other) {
        // The copy is made first, so an allocation that throws leaves this entry as it was.
        CAttributes copy(other);
        *this = std::move(copy);
    }
    return *this;
}

CAttributes& CAttributes::operator=(CAttributes&& other) noexcept
{
    if (this != &other) {
        // TakeTexts overwrites the pointers, so the old buffers must go before it.
        FreeTexts();
        CopyScalars(other);
        TakeTexts(other);
    }
    return *this;
}

// Serves both copying and moving: a new plain field must be added here or it is lost in both.
// Texts, their lengths and the flag are left to the callers.
void CAttributes::CopyScalars(const CAttributes& other)
{
    m_dwAttributes = other.m_dwAttributes;
    m_tCreated = other.m_tCreated;
    m_tModified = other.m_tModified;
    m_nSize = other.m_nSize;
    std::memcpy(m_Digest, other.m_Digest, DIGEST_SIZE);
    m_nParent = other.m_nParent;
    m_nFirstChild = other.m_nFirstChild;
    m_bVanished = other.m_bVanished;
    m_bChanged = other.m_bChanged;
    m_nMode = other.m_nMode;
}

void CAttributes::TakeTexts(CAttributes& other)
{
    m_pszName = std::exchange(other.m_pszName, nullptr);
    m_pszPath = std::exchange(other.m_pszPath, nullptr);
    m_nNameLen = std::exchange(other.m_nNameLen, 0);
    m_nPathLen = std::exchange(other.m_nPathLen, 0);
    // The flag travels with the pointers: the buffer keeps its address, so a name inside it stays
    // valid under the new owner.
    m_bNameInPathBuffer = std::exchange(other.m_bNameInPathBuffer, 0);
}

CAttributes::~CAttributes() { FreeTexts(); }

void CAttributes::FreeTexts()
{
    // A name inside the path's buffer is no allocation of its own and goes with the path.
    if (!m_bNameInPathBuffer)
        delete[] m_pszName;
    delete[] m_pszPath;
    m_pszName = m_pszPath = nullptr;
    m_bNameInPathBuffer = 0;
}

void CAttributes::OwnName()
{
    if (!m_bNameInPathBuffer)
        return;
    // The old pointer is not freed, as it points into the path's buffer, which the caller is about
    // to delete.
    m_pszName = Duplicate(m_pszName, static_cast<size_t>(m_nNameLen));
    m_bNameInPathBuffer = 0;
}

void CAttributes::SetName(std::u16string_view name)
{
    // `name` must not view this entry's own separate name, which is freed before the copy is made.
    if (!m_bNameInPathBuffer)
        delete[] m_pszName;
    m_bNameInPathBuffer = 0;
    m_nNameLen = static_cast<int32_t>(name.size());
    m_pszName = Duplicate(name.data(), name.size());
}

void CAttributes::SetPath(std::u16string_view path)
{
    // Comes before the delete, which would otherwise take a shared name along with the path.
    OwnName();
    delete[] m_pszPath;
    m_nPathLen = static_cast<int32_t>(path.size());
    m_pszPath = Duplicate(path.data(), path.size());
}

char16_t* CAttributes::PrepareTexts(std::u16string_view name, int32_t pathLength)
{
    FreeTexts();
    const auto units = static_cast<size_t>(pathLength);
    // For the path "/a/b.c" and the name "b.c" this is 6 + 1 + 3 + 1 = 11 units, with the name at
    // offset 7.
    m_pszPath = new char16_t[units + 1 + name.size() + 1];
    m_pszPath[units] = u'\0';
    m_nPathLen = pathLength;
    m_nNameLen = static_cast<int32_t>(name.size());
    // An empty name keeps the null pointer that FreeTexts left.
    if (!name.empty()) {
        m_pszName = m_pszPath + units + 1;
        std::memcpy(m_pszName, name.data(), name.size() * sizeof(char16_t));
        m_pszName[name.size()] = u'\0';
        m_bNameInPathBuffer = 1;
    }
    return m_pszPath;
}

void CAttributes::CutPath(int32_t length)
{
    if (length <= 0) {
        // SetPath makes the path null, as an empty text must be, and first rescues a name from the
        // buffer.
        SetPath(u"");
        return;
    }
    // Shortens but does not lengthen, and needs a buffer from PrepareTexts. Cutting 6 units to 4
    // puts the NUL at index 4; the name stays at offset 7.
    m_nPathLen = std::min(m_nPathLen, length);
    m_pszPath[m_nPathLen] = u'\0';
}

void CAttributes::SetTexts(std::u16string_view name, std::u16string_view path)
{
    // PrepareTexts would leave a non-null buffer for an empty path, so the texts are set one by
    // one.
    if (path.empty()) {
        SetPath(path);
        SetName(name);
        return;
    }
    char16_t* room = PrepareTexts(name, static_cast<int32_t>(path.size()));
    std::memcpy(room, path.data(), path.size() * sizeof(char16_t));
}

bool CAttributes::HasDigest() const
{
    // Sixteen zero bytes stand for "no digest", which is what ClearDigest writes.
    return std::any_of(std::begin(m_Digest), std::end(m_Digest), [](unsigned char b) { return b != 0; });
}

void CAttributes::ClearDigest() { std::memset(m_Digest, 0, DIGEST_SIZE); }

namespace {

CAttributes FoundScalars(const CFindData& entry, int parent)
{
    CAttributes item;
    item.m_dwAttributes = entry.attrib;
    item.m_tCreated = entry.time_create;
    item.m_tModified = entry.time_write;
    item.m_nSize = entry.size;
    item.m_nParent = parent;
    // The flag keeps known bits of 0 apart from unknown ones: mode 0644 is stored as 0x81A4.
    item.m_nMode = MODE_KNOWN | entry.mode;
    return item;
}

}  // namespace

int AddFoundItem(CItemTable& table, std::u16string_view path, const CFindData& entry, int parent)
{
    CAttributes item = FoundScalars(entry, parent);
    item.SetTexts(entry.name, path);
    return table.Add(std::move(item));
}

int AddFoundItem(CItemTable& table, std::u16string_view folder, std::u16string_view name, const CFindData& entry,
                 int parent)
{
    CAttributes item = FoundScalars(entry, parent);
    // `folder` comes without a trailing separator, since one is added here: "/a" and "b.c" need 2
    // + 1 + 3 = 6 units. The NUL is already in place.
    char16_t* path = item.PrepareTexts(name, static_cast<int32_t>(folder.size() + 1 + name.size()));
    path = std::copy(folder.begin(), folder.end(), path);
    *path++ = PATH_SEPARATOR;
    std::copy(name.begin(), name.end(), path);
    return table.Add(std::move(item));
}
