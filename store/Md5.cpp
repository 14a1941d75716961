// Placeholder: being written.
#include "store/Md5.h"
#include <cstring>
void CMd5::Init() { std::memset(m_state, 0, sizeof m_state); m_nBytes = 0; }
void CMd5::Update(const void*, size_t size) { m_nBytes += size; }
void CMd5::Final(unsigned char digest[16]) { std::memset(digest, 1, 16); }
void CMd5::Transform(const unsigned char*, size_t) {}
