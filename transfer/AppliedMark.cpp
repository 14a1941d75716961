#include "transfer/AppliedMark.h"

#include <cerrno>
#include <string>

#include "engine/ReservedNames.h"
#include "engine/platform/CFile.h"
#include "engine/platform/FileReplace.h"
#include "engine/platform/FileSystem.h"
#include "engine/platform/SystemError.h"
#include "store/FileDigest.h"
#include "transfer/Manifest.h"

namespace {

constexpr size_t kMarkMaxBytes = 256;

CString InFolder(const CString& folder, std::u16string_view name) { return folder + PATH_SEPARATOR + CString(name); }

// The mark's text for a manifest, or empty when the manifest cannot be read.
std::string MarkText(const CString& manifest)
{
    const std::string digest = DigestHexOf(manifest);
    return digest.empty() ? std::string() : "tarvik-applied 1\nmanifest-md5 " + digest + "\n";
}

// False when the file cannot be read or is longer than any mark.
bool ReadSmallFile(const CString& path, std::string& text)
{
    CFile file;
    if (!file.Open(path, CFile::modeRead))
        return false;
    try {
        text.resize(kMarkMaxBytes + 1);
        size_t got = 0;
        while (got < text.size()) {
            const size_t part = file.Read(text.data() + got, text.size() - got);
            if (part == 0)
                break;
            got += part;
        }
        text.resize(got);
    } catch (const CFileException&) {
        return false;
    }
    return text.size() <= kMarkMaxBytes;
}

}  // namespace

std::string DigestHexOf(const CString& file)
{
    unsigned char digest[16];
    if (!GetFileDigest(file, digest))
        return {};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (const unsigned char byte : digest) {
        text += kHex[byte >> 4];
        text += kHex[byte & 15];
    }
    return text;
}

TransferFolderState FindTransferFolderState(const CString& folder)
{
    const CString manifest = InFolder(folder, MANIFEST_NAME);
    if (!PathFileExists(manifest))
        return TransferFolderState::NoTransfer;
    std::string mark;
    if (ReadSmallFile(InFolder(folder, APPLIED_MARK_NAME), mark) && (mark.empty() || mark == MarkText(manifest)))
        return TransferFolderState::Applied;
    // A transfer of nothing (a copy that found no change) holds nothing to lose.
    ManifestSummary listed;
    if (!ReadManifestSummary(manifest, listed))
        return TransferFolderState::Pending;
    if (listed.entries == 0 && listed.records == 0)
        return TransferFolderState::NoTransfer;
    // A stopped copy, or one with errors, never updates the snapshot: the
    // next copy sends the rest of it (and keeps what arrived whole), so
    // replacing it loses nothing.
    return listed.complete ? TransferFolderState::Pending : TransferFolderState::Unfinished;
}

int MarkTransferApplied(const CString& folder)
{
    const std::string text = MarkText(InFolder(folder, MANIFEST_NAME));
    if (text.empty())
        return GetLastError();
    const CString mark = InFolder(folder, APPLIED_MARK_NAME);
    const CString temporary = InFolder(folder, TemporaryName(APPLIED_MARK_NAME).Str());
    return WriteFileWhole(mark, temporary, text);
}

int RemoveAppliedMark(const CString& folder)
{
    if (RemoveFile(InFolder(folder, APPLIED_MARK_NAME)) || GetLastError() == ENOENT)
        return 0;
    return GetLastError();
}
