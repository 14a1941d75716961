// Placeholder: being written.
#include "store/FileDigest.h"
bool GetFileDigest(const CString&, unsigned char*) { return false; }
