/*
 * Writes a copy's progress as lines of text and reads them back into a table of records. Writer
 * and reader build the header from the same function, so a journal is accepted only when its first
 * lines equal those this copy would write. Start must come before Add and MarkSynced, which do
 * nothing while the file is closed. A failed write closes it, so the open file is the one state
 * they share.
 */
#include "transfer/CopyJournal.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/platform/CFile.h"
#include "engine/platform/FileSystem.h"
#include "engine/platform/SystemError.h"
#include "engine/ReservedNames.h"

namespace {

constexpr std::string_view kSyncedLine = "synced";

CString JournalPath(const CString& root) { return root + PATH_SEPARATOR + JOURNAL_NAME; }

std::vector<std::string> HeaderLines(const JournalHeader& header)
{
    return {std::string(JOURNAL_MAGIC) + "\t" + std::to_string(JOURNAL_VERSION),
            "source\t" + EscapedText(header.source), "root\t" + EscapedText(header.root),
            "snapshot\t" + SnapshotFields(header.hasSnapshotFile, header.snapshotSize, header.snapshotDigest)};
}

// Takes the lines of a journal one by one: the header must be the one
// expected, then records and "synced" lines; anything else ends the reading.
class CJournalParser {
public:
    CJournalParser(const JournalHeader& header, JournalRecords& records)
        : m_header(HeaderLines(header)), m_records(records)
    {
    }

    bool Line(std::string_view line)
    {
        // Each header line must match in order; the first mismatch stops the reading before there
        // is a record.
        if (m_nLine < m_header.size())
            return line == m_header[m_nLine++];
        // Marks only what came since the previous such line: after a, b, synced, c, the records a
        // and b are synced and c is not.
        if (line == kSyncedLine) {
            for (const std::string& path : m_unsynced)
                m_records[path].synced = true;
            m_unsynced.clear();
            return true;
        }
        ManifestEntry entry;
        if (!ParseEntryLine(line, entry) || entry.kind != ManifestKind::File || entry.transferPath.IsEmpty())
            return false;
        std::string path = entry.path.ToFileName();
        // A path listed again replaces its earlier record and is unsynced until the next "synced"
        // line.
        m_records[path] = JournalRecord{std::move(entry), false};
        m_unsynced.push_back(std::move(path));
        return true;
    }

private:
    const std::vector<std::string> m_header;
    size_t m_nLine = 0;
    JournalRecords& m_records;
    std::vector<std::string> m_unsynced;
};

}  // namespace

JournalRecords ReadCopyJournal(const CString& root, const JournalHeader& header)
{
    JournalRecords records;
    CFile in;
    if (!header.hasSnapshotFile || !in.Open(JournalPath(root), CFile::modeRead | CFile::modeNoFollow))
        return records;
    CJournalParser parser(header, records);
    constexpr size_t kBlock = size_t{1} << 20;
    const auto block = std::make_unique<char[]>(kBlock);
    std::string pending;  // a line the last block cut
    uint64_t length = 0;
    try {
        for (size_t got; (got = in.Read(block.get(), kBlock)) > 0;) {
            // Past the limit even the records already read are dropped, unlike at a malformed
            // line, which keeps them.
            if ((length += got) > MANIFEST_MAX_BYTES)
                return {};
            pending.append(block.get(), got);
            size_t start = 0;
            for (size_t newline; (newline = pending.find('\n', start)) != std::string::npos; start = newline + 1) {
                if (!parser.Line(std::string_view(pending).substr(start, newline - start)))
                    return records;  // what came before it stands
            }
            // Only the unfinished tail stays, and the next block is appended to it.
            pending.erase(0, start);
        }
    } catch (const CFileException&) {
    }
    return records;  // a cut last line is no record
}

bool CCopyJournal::Start(const CString& root, const JournalHeader& header)
{
    m_path = JournalPath(root);
    if (!m_file.Create(m_path))
        return false;
    std::string text;
    for (const std::string& line : HeaderLines(header))
        text += line + "\n";
    Write(text);
    // False also when the header could not be written, since Write then closed the file.
    return IsOpen();
}

void CCopyJournal::Add(const ManifestEntry& entry)
{
    if (IsOpen())
        Write(EncodeEntryLine(entry));
}

void CCopyJournal::MarkSynced()
{
    if (IsOpen())
        Write(std::string(kSyncedLine) + "\n");
}

bool CCopyJournal::Remove()
{
    m_file.Close();
    // Without an earlier Start the path is empty, and that counts as success, as does a file
    // already gone.
    return m_path.IsEmpty() || RemoveFile(m_path) || GetLastError() == ENOENT;
}

void CCopyJournal::Write(const std::string& text)
{
    // Nothing may follow a line that was perhaps half written, or the next one would run into it.
    if (!m_file.Append(text))
        m_file.Close();
}
