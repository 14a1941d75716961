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
    m_nNameLen = other.m_nNameLen;
    m_nPathLen = other.m_nPathLen;
    m_pszName = Duplicate(other.m_pszName, static_cast<size_t>(std::max(other.m_nNameLen, 0)));
    m_pszPath = Duplicate(other.m_pszPath, static_cast<size_t>(std::max(other.m_nPathLen, 0)));
}

CAttributes::CAttributes(CAttributes&& other) noexcept
{
    CopyScalars(other);
    TakeTexts(other);
}

CAttributes& CAttributes::operator=(const CAttributes& other)
{
    if (this != &other) {
        CAttributes copy(other);
        *this = std::move(copy);
    }
    return *this;
}

CAttributes& CAttributes::operator=(CAttributes&& other) noexcept
{
    if (this != &other) {
        FreeTexts();
        CopyScalars(other);
        TakeTexts(other);
    }
    return *this;
}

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
}

void CAttributes::TakeTexts(CAttributes& other)
{
    m_pszName = std::exchange(other.m_pszName, nullptr);
    m_pszPath = std::exchange(other.m_pszPath, nullptr);
    m_nNameLen = std::exchange(other.m_nNameLen, 0);
    m_nPathLen = std::exchange(other.m_nPathLen, 0);
}

CAttributes::~CAttributes() { FreeTexts(); }

void CAttributes::FreeTexts()
{
    delete[] std::exchange(m_pszName, nullptr);
    delete[] std::exchange(m_pszPath, nullptr);
}

void CAttributes::SetName(std::u16string_view name)
{
    delete[] m_pszName;
    m_nNameLen = static_cast<int32_t>(name.size());
    m_pszName = Duplicate(name.data(), name.size());
}

void CAttributes::SetPath(std::u16string_view path)
{
    delete[] m_pszPath;
    m_nPathLen = static_cast<int32_t>(path.size());
    m_pszPath = Duplicate(path.data(), path.size());
}

bool CAttributes::HasDigest() const
{
    return std::any_of(std::begin(m_Digest), std::end(m_Digest), [](unsigned char b) { return b != 0; });
}

void CAttributes::ClearDigest() { std::memset(m_Digest, 0, DIGEST_SIZE); }

int AddFoundItem(CItemTable& table, std::u16string_view path, const CFindData& entry, int parent)
{
    CAttributes item;
    item.m_dwAttributes = entry.attrib;
    item.m_tCreated = entry.time_create;
    item.m_tModified = entry.time_write;
    item.m_nSize = entry.size;
    item.m_nParent = parent;
    item.SetName(entry.name);
    item.SetPath(path);
    return table.Add(std::move(item));
}
