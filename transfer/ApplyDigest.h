#pragma once
// MD5 digests of entries below a rooted folder, as the manifest and the
// snapshot keep them: a file's content, a link's target text.

#include <functional>

#include "engine/platform/CString.h"

class CRootedFolder;

// False, last error set, when the entry cannot be read or `stop` asked to
// stop (ECANCELED) between blocks.
bool ReadEntryDigest(const CRootedFolder& tree, const CString& path, bool link, unsigned char digest[16],
                     const std::function<bool()>& stop);
