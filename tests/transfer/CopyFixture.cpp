#include "tests/transfer/CopyFixture.h"

#include <atomic>

#include "engine/platform/FaultSeam.h"
#include "engine/platform/Ticks.h"
#include "store/Md5.h"

CopyFixture::~CopyFixture()
{
    worker.WaitForEnd();
    SetTickSourceForTests(nullptr);
    faults::ClearAll();
}

void CopyFixture::ScanSource(std::string_view folder)
{
    RunJob(worker, OP_SCAN_SOURCE, tree.Text(folder));
    worker.m_CopyList.RemoveAll();
    for (int i = 0; i < worker.m_SourceItems.GetSize(); ++i) {
        if (!worker.m_SourceItems[i].IsFolder())
            worker.m_CopyList.Add(i);
    }
}

void CopyFixture::ScanAndList(const std::vector<std::pair<std::string, std::string>>& namesAndContents)
{
    for (const auto& [name, content] : namesAndContents)
        tree.File("src/" + name, content);
    RunJob(worker, OP_SCAN_SOURCE, tree.Text("src"));
    for (const auto& file : namesAndContents)
        ListForCopy("src/" + file.first);
}

int CopyFixture::IndexOf(std::string_view relative) const
{
    const CString path = tree.Text(relative);
    for (int i = 0; i < worker.m_SourceItems.GetSize(); ++i) {
        if (worker.m_SourceItems[i].GetPath() == path)
            return i;
    }
    ADD_FAILURE() << "no source entry " << relative;
    return -1;
}

void CopyFixture::ListForCopy(std::string_view relative) { worker.m_CopyList.Add(IndexOf(relative)); }

std::vector<WorkerReport> CopyFixture::CopyTo(std::string_view relative) { return CopyTo(tree.Text(relative)); }

std::vector<std::string> CopyFixture::Errors() const
{
    std::vector<std::string> lines;
    for (const CString& line : worker.m_Errors)
        lines.push_back(Utf8(line));
    return lines;
}

std::string Utf8(const CString& text) { return text.ToFileName(); }

std::string Md5Of(std::string_view content)
{
    CMd5 md5;
    md5.Update(content.data(), content.size());
    unsigned char digest[16];
    md5.Final(digest);
    return std::string(reinterpret_cast<const char*>(digest), 16);
}

std::string DigestOf(const CAttributes& item) { return std::string(reinterpret_cast<const char*>(item.m_Digest), 16); }

uint32_t RacingTicks()
{
    static std::atomic<uint32_t> now{0};
    return now += 1000;
}

uint32_t FrozenTicks() { return 0; }
