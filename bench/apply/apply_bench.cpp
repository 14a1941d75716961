// Makes what the apply benchmark applies, with a manifest written by the
// program's own writer:
//   tarvik-bench-apply large DIR MIB [ENTRY-SHARE]
//     DIR/transfer and DIR/target for a manifest of about MIB MiB: files
//     already in place on the target (an apply run again: every one is
//     checked, none is written), ENTRY-SHARE of the manifest's bytes (0.25
//     unless given), and records of vanished entries already gone, the rest.
//   tarvik-bench-apply deep DIR LEVELS
//     DIR/transfer holding a chain of LEVELS folders with a small file in
//     each, and an empty DIR/target.
// Prints "entries N" (entries and records the manifest lists) and
// "manifest_bytes N".

#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/ReservedNames.h"
#include "engine/platform/CString.h"
#include "engine/platform/FileSystem.h"
#include "engine/platform/RootedFolder.h"
#include "store/Md5.h"
#include "transfer/Manifest.h"

namespace {

constexpr int64_t kTime = 1700000000;
constexpr uint32_t kFileMode = 0644;
constexpr uint32_t kFolderMode = 0755;
constexpr int kFilesPerFolder = 1000;

[[noreturn]] void Fail(const std::string& what)
{
    std::fprintf(stderr, "tarvik-bench-apply: %s\n", what.c_str());
    std::exit(1);
}

CString Text(const std::string& text) { return CString::FromUtf8(text); }

void Open(CRootedFolder& tree, const std::string& path)
{
    if (CreateDirectoryWithParents(Text(path)) != 0 || !tree.Open(Text(path)))
        Fail("cannot make " + path);
    tree.KeepFoldersOpen();
}

void MakeFile(const CRootedFolder& tree, const CString& path, const std::string& content)
{
    CRootedFile file;
    if (!file.Create(tree, path) || !file.Write(content.data(), content.size()) ||
        !file.Finish(kFileMode, kTime, 0))
        Fail("cannot write " + path.ToFileName());
}

void MakeFolder(const CRootedFolder& tree, const CString& path)
{
    if (!tree.MakeFolder(path) || !tree.SetFolderPermissions(path, kFolderMode))
        Fail("cannot make " + path.ToFileName());
}

ManifestEntry Entry(ManifestKind kind, const CString& path, const std::string& content)
{
    ManifestEntry entry;
    entry.kind = kind;
    entry.path = path;
    entry.transferPath = path;
    entry.modifiedSeconds = kTime;
    entry.permissions = kind == ManifestKind::Folder ? kFolderMode : kFileMode;
    if (kind == ManifestKind::File) {
        entry.size = content.size();
        entry.hasDigest = true;
        CMd5 md5;
        md5.Update(content.data(), content.size());
        md5.Final(entry.digest);
    }
    return entry;
}

ManifestRecord VanishedRecord(size_t index)
{
    ManifestRecord record;
    char path[96];
    std::snprintf(path, sizeof path, "vanished-%04zu/an-old-file-that-was-removed-%08zu.dat", index / 5000, index);
    record.path = Text(path);
    record.size = 4096;
    record.modifiedSeconds = kTime - 86400;
    record.attributes = 0x20;
    record.hasDigest = true;
    record.digest[0] = 0xde;
    return record;
}

void WriteManifest(const std::string& dir, const Manifest& manifest)
{
    const CString file = Text(dir + "/transfer/") + MANIFEST_NAME;
    if (!WriteManifestFile(file, manifest))
        Fail("cannot write the manifest");
    std::printf("entries %zu\nmanifest_bytes %ju\n", manifest.entries.size() + manifest.records.size(),
                static_cast<uintmax_t>(std::filesystem::file_size(file.ToFileName())));
}

// The transfer and the target folder below DIR, and the manifest to write.
struct CTrees {
    explicit CTrees(const std::string& dir)
    {
        Open(transfer, dir + "/transfer");
        Open(target, dir + "/target");
        manifest.complete = true;
    }
    CRootedFolder transfer;
    CRootedFolder target;
    Manifest manifest;
};

// Lines are about their paths' length twice over plus their numbers: the
// file count is estimated from a first line's size.
void Large(const std::string& dir, double mib, double entryShare)
{
    CTrees trees(dir);
    const CRootedFolder& transfer = trees.transfer;
    const CRootedFolder& target = trees.target;
    Manifest& manifest = trees.manifest;
    const double bytes = mib * 1048576.0;
    const std::string lineSample = EncodeManifest([] {
        Manifest one;
        one.entries.push_back(Entry(ManifestKind::File, Text("folder-0000/a-file-with-a-longer-name-00000000.txt"), {}));
        return one;
    }());
    const size_t files = static_cast<size_t>(bytes * entryShare / static_cast<double>(lineSample.size() - 30));
    CString folder;
    for (size_t k = 0; k < files; ++k) {
        char name[96];
        if (k % kFilesPerFolder == 0) {
            std::snprintf(name, sizeof name, "folder-%04zu", k / kFilesPerFolder);
            folder = Text(name);
            MakeFolder(transfer, folder);
            MakeFolder(target, folder);
            manifest.entries.push_back(Entry(ManifestKind::Folder, folder, {}));
        }
        std::snprintf(name, sizeof name, "/a-file-with-a-longer-name-%08zu.txt", k);
        const CString path = folder + Text(name);
        MakeFile(transfer, path, {});
        MakeFile(target, path, {});
        manifest.entries.push_back(Entry(ManifestKind::File, path, {}));
    }
    const size_t records = static_cast<size_t>(bytes * (1 - entryShare) / 80.0);
    for (size_t k = 0; k < records; ++k)
        manifest.records.push_back(VanishedRecord(k));
    WriteManifest(dir, manifest);
}

void Deep(const std::string& dir, int levels)
{
    CTrees trees(dir);
    const CRootedFolder& transfer = trees.transfer;
    Manifest& manifest = trees.manifest;
    CString folder;
    for (int level = 0; level < levels; ++level) {
        folder += std::u16string_view(level ? u"/d" : u"d");
        MakeFolder(transfer, folder);
        manifest.entries.push_back(Entry(ManifestKind::Folder, folder, {}));
        const CString file = folder + u"/f";
        MakeFile(transfer, file, "level");
        manifest.entries.push_back(Entry(ManifestKind::File, file, "level"));
    }
    WriteManifest(dir, manifest);
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "large" && (argc == 4 || argc == 5))
        Large(argv[2], std::atof(argv[3]), argc == 5 ? std::atof(argv[4]) : 0.25);
    else if (mode == "deep" && argc == 4)
        Deep(argv[2], std::atoi(argv[3]));
    else
        Fail("usage: tarvik-bench-apply large DIR MIB [ENTRY-SHARE] | deep DIR LEVELS");
    return 0;
}
