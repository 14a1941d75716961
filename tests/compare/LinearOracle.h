#pragma once
// The comparison as plainly as it can be written: recursion, and partners
// found by a linear search of the partner group from its start. The product
// must give exactly what this gives.
//
// Beyond the plain pairing by name: a pair of different kinds (file, folder,
// link) is a vanished entry plus a new one; special entries (0x04 in a table
// not of a Windows root) are never copied nor deleted, and a special source
// entry leaves its partner alone. Nothing that the source walk could not
// see (m_Failures of the source summary) is taken for vanished, and each
// failure is a warning line. The file decision follows m_options.

#include <cstdint>
#include <vector>

#include "engine/Attributes.h"
#include "worker/Worker.h"

class CLinearOracle {
public:
    CLinearOracle(CItemTable source, CItemTable snapshot) : m_source(std::move(source)), m_snapshot(std::move(snapshot)) {}

    void Compare();

    CItemTable m_source;
    CItemTable m_snapshot;
    CIndexList m_copy;
    CIndexList m_delete;
    FolderSummary m_sourceSummary{u""};  // as SetTables has it
    FolderSummary m_snapshotSummary{u"/r"};
    CompareOptions m_options;
    CStringList m_warnings;

private:
    enum class Kind { File, Folder, Link, Special };
    static Kind KindIn(const CAttributes& item, const FolderSummary& summary);
    void ListNew(int source, int32_t mark);
    bool Unseen(int sourceFolder, const CString& name) const;
    int FindPartner(const CItemTable& partners, int count, int start, int parent, const CAttributes& item) const;
    void FindChanges(int sourceStart, int snapshotStart, int sourceParent, int snapshotParent);
    void AddNewFolder(int folder);
    void FindVanished(int sourceStart, int snapshotStart, int sourceParent, int snapshotParent);
    void DecideFile(int source, int snapshot);

    std::vector<uint8_t> m_marks;
};
