#pragma once
// One folder entry, the item table of a tree, and the table's summary.
//
// A table lists every entry below one root in breadth-first order: every
// entry's parent has a smaller index, and the entries of one folder form one
// run that starts at the folder's m_nFirstChild and goes on while m_nParent
// equals the folder's index. Entries are referred to by index only.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/platform/CArray.h"
#include "engine/platform/CString.h"

class CExclusions;
class CFile;
struct CFindData;

inline constexpr int DIGEST_SIZE = 16;

// m_bChanged of a source entry whose snapshot partner of the same name is of
// another kind (file, folder, link): the old entry is deleted and the new one
// arrives under a staging name that the scripts move into place.
inline constexpr int32_t CHANGED_KIND = 2;
// m_bChanged of a source file whose content and times are as the snapshot
// has them and whose permission bits alone changed: it travels without
// content, as its new mode (transfer/Manifest.h, kind m).
inline constexpr int32_t CHANGED_MODE = 3;

// m_nMode: the permission bits (07777) of an entry, with MODE_KNOWN set when
// they are known: from the walk, or from a snapshot's POSIX sidecar
// (store/PosixSidecar.h). A snapshot without one has no modes.
inline constexpr uint16_t MODE_KNOWN = 0x8000;
inline constexpr uint16_t MODE_BITS = 07777;

class CAttributes {
public:
    CAttributes() = default;
    CAttributes(const CAttributes& other);
    CAttributes(CAttributes&& other) noexcept;
    CAttributes& operator=(const CAttributes& other);
    CAttributes& operator=(CAttributes&& other) noexcept;
    ~CAttributes();

    void SetName(std::u16string_view name);
    void SetPath(std::u16string_view path);
    // Both texts in one buffer (the path, its NUL, the name, its NUL): one
    // allocation per entry instead of two, for the walk and the reader.
    void SetTexts(std::u16string_view name, std::u16string_view path);
    // For a reader that fills the path in place: frees both texts, stores the
    // name, and returns room for `pathLength` (> 0) code units of path, whose
    // NUL is in place. CutPath then shortens the path to what could be read.
    char16_t* PrepareTexts(std::u16string_view name, int32_t pathLength);
    void CutPath(int32_t length);
    // Both texts null, lengths 0.
    void ClearTexts() { FreeTexts(); m_nNameLen = m_nPathLen = 0; }
    CString GetName() const { return CString(m_pszName, m_nNameLen); }
    CString GetPath() const { return CString(m_pszPath, m_nPathLen); }
    // The texts without a copy; a null text (whatever its length field holds) is empty.
    std::u16string_view NameView() const { return TextView(m_pszName, m_nNameLen); }
    std::u16string_view PathView() const { return TextView(m_pszPath, m_nPathLen); }

    bool IsFolder() const { return (m_dwAttributes & 0x10) != 0; }
    bool IsLink() const { return (m_dwAttributes & 0x400) != 0; }
    bool HasDigest() const;
    void ClearDigest();

    // One record of the snapshot file (store/SnapshotRecord.cpp).
    void Write(CFile& file) const;
    void Read(CFile& file);

    // Ordered so that no field needs padding: a table holds millions.
    uint32_t m_dwAttributes = 0;
    int32_t m_nParent = -1;
    int64_t m_tCreated = 0;
    int64_t m_tModified = 0;
    uint64_t m_nSize = 0;  // the full size; a table read from a snapshot file has the low 32 bits
    unsigned char m_Digest[DIGEST_SIZE] = {};
    int32_t m_nFirstChild = -1;
    int32_t m_bChanged = 0;
    char16_t* m_pszName = nullptr;  // owned, NUL-terminated; null for the empty text
    char16_t* m_pszPath = nullptr;  // owned, NUL-terminated; null for the empty text
    int32_t m_nNameLen = 0;
    int32_t m_nPathLen = 0;
    uint8_t m_bVanished = 0;
    uint16_t m_nMode = 0;  // MODE_KNOWN | the permission bits, or 0; in the record's padding

private:
    static std::u16string_view TextView(const char16_t* text, int32_t length)
    {
        return text && length > 0 ? std::u16string_view(text, static_cast<size_t>(length)) : std::u16string_view();
    }
    void CopyScalars(const CAttributes& other);
    void TakeTexts(CAttributes& other);  // leaves `other` with empty texts
    void FreeTexts();
    void OwnName();  // moves a name out of the path's buffer into one of its own

    uint8_t m_bNameInPathBuffer = 0;  // the name lives behind the path, in its buffer
};

using CItemTable = CArray<CAttributes>;
using CIndexList = CArray<int>;
using CStringList = CArray<CString>;

// What a walk could not see. A folder it could not list has unknown entries;
// an entry it could not describe exists but is not in the table. Nothing
// below either may ever be taken for vanished.
struct WalkFailure {
    CString m_strPath;     // full path of the folder or entry
    int m_nError = 0;      // errno
    int32_t m_nIndex = -1; // listing: the folder's index (-1: the root); describing: the parent's index
    bool m_bListing = true;
};

struct FolderSummary {
    CString m_strPath;  // root folder, trailing separators removed
    int32_t m_nFolders = 0;
    int32_t m_nFiles = 0;
    bool m_bLoaded = false;  // read from a snapshot file: sizes hold their low 32 bits only
    std::vector<WalkFailure> m_Failures{};  // filled by the walk
    // The rules a walk left entries out by (the root's ignore file's, then
    // the given ones), null when none; the comparison keeps the snapshot's
    // entries that they exclude.
    std::shared_ptr<const CExclusions> m_pExclusions{};
    CString m_strIgnoreFile{};  // the root's ignore file, when the walk read one
    // A walk: the entries it left out; a snapshot table: the entries the
    // comparison kept because the source's rules exclude them.
    int32_t m_nExcluded = 0;
    // The format of the root's file system (VolumeType::format), from the
    // walk or a snapshot's POSIX sidecar; empty when unknown.
    CString m_strFileSystem{};
};

// Appends one record built from a listing entry; returns its index.
int AddFoundItem(CItemTable& table, std::u16string_view path, const CFindData& entry, int parent);
// The same for the entry `name` (its name in `entry` is not read) of the
// folder at `folder`: the path is put together in the record's own buffer.
int AddFoundItem(CItemTable& table, std::u16string_view folder, std::u16string_view name, const CFindData& entry,
                 int parent);

// Index range checks shared by every walk over a table's groups: the run of
// entries with parent `parent` that starts at `start`, bounded by `count`.
inline bool InGroup(const CItemTable& table, int index, int count, int parent)
{
    return index >= 0 && index < count && table[index].m_nParent == parent;
}
