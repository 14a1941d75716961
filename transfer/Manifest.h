#pragma once
// The manifest of a transfer folder: what the copy put there and what the
// target held, according to its snapshot, where the transfer changes or
// removes something. The guarded apply on the target reads it to check the
// transfer before it changes anything and to tell a target entry that is as
// the snapshot saw it from one that changed since.
//
// A UTF-8 text of TAB-separated lines:
//   tarvik-manifest  2
//   complete         1 | 0
//   N  kind  path  transfer-path  size  seconds  nanoseconds  mode  md5 | -
//      created-seconds  created-nanoseconds  parts  link-target
//   O  kind  path  size  seconds  attributes  digest | -
//   end  N-count  O-count
// (an N line is one line). Every value of an N line is the source's, of
// the version carried: the medium holds only the bytes, with names, modes
// and times as far as it can. kind is f (file), l (link) or d (a folder
// the transfer makes: a new one, empty or not, or one that replaces an
// entry of another kind). transfer-path is where the medium holds the
// entry: its own path, or with names exchanged for staging or transfer
// names; empty for a link the medium cannot hold (the manifest alone
// carries it). parts is 0 for a file held whole, else the number of parts
// it travels in, at transfer-path + ".1", ".2", ...; link-target is the
// link's text, empty for any other kind. Paths are below the root with '/' between names, their
// bytes as the file system has them with backslash, control bytes and DEL
// written as \\ \t \n \r \xHH, so that any name has one spelling and no
// name can break a line. mode is octal, attributes hex, the digests hex
// (16 bytes for a transfer entry, the snapshot's 4 stored bytes for a
// record). The end line, last, tells a whole manifest from a cut one.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/platform/CString.h"

inline constexpr int MANIFEST_VERSION = 2;
// A manifest larger than this is taken for damaged rather than read into memory.
inline constexpr uint64_t MANIFEST_MAX_BYTES = uint64_t{1} << 31;
inline constexpr int RECORD_DIGEST_SIZE = 4;

enum class ManifestKind : char { File = 'f', Link = 'l', Folder = 'd' };

// An entry that the transfer brings.
struct ManifestEntry {
    ManifestKind kind = ManifestKind::File;
    CString path;          // its final path below the root
    CString transferPath;  // where the medium holds it; empty: nowhere (a link the manifest carries)
    uint64_t size = 0;     // a link: the length of its target text
    int64_t modifiedSeconds = 0;
    int64_t modifiedNanoseconds = 0;
    uint32_t permissions = 0;
    bool hasDigest = false;
    unsigned char digest[16] = {};
    int64_t createdSeconds = 0;  // 0 with 0: not known
    int64_t createdNanoseconds = 0;
    uint64_t parts = 0;    // 0: held whole at transferPath
    CString linkTarget;    // a link's text
};

// Where part `part` (1-based) of a file held at `transferPath` lies.
CString PartPath(const CString& transferPath, uint64_t part);
// What the medium holds of the entry, in order: its one file or link, the
// parts of a file in parts, or nothing (a folder, a link the manifest
// alone carries).
std::vector<CString> HeldPaths(const ManifestEntry& entry);

// The snapshot's record of a target entry that the transfer replaces or removes.
struct ManifestRecord {
    ManifestKind kind = ManifestKind::File;
    CString path;
    uint32_t size = 0;  // the low 32 bits, as the snapshot keeps them
    int64_t modifiedSeconds = 0;
    uint32_t attributes = 0;
    bool hasDigest = false;
    unsigned char digest[RECORD_DIGEST_SIZE] = {};
};

struct Manifest {
    bool complete = false;
    std::vector<ManifestEntry> entries;
    std::vector<ManifestRecord> records;
};

std::string EncodeManifest(const Manifest& manifest);
// False with `problem` naming the first fault (its line) when the text is
// not a manifest as EncodeManifest writes it; `manifest` then holds nothing
// that may be used.
bool ParseManifest(std::string_view text, Manifest& manifest, CString& problem);

// True for a path that stays below a root: names joined by single '/', none
// of them empty, "." or "..", no NUL.
bool IsPathBelowRoot(std::u16string_view path);

// Written under a temporary name and put in place whole. False, last error set.
bool WriteManifestFile(const CString& file, const Manifest& manifest);
// False with `problem` set (the system's reason, or the fault) when the file
// cannot be read or is damaged.
bool ReadManifestFile(const CString& file, Manifest& manifest, CString& problem);
