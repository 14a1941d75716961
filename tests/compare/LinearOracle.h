#pragma once
// The comparison as plainly as it can be written: recursion, and partners
// found by a linear search of the partner group from its start. The product
// must give exactly what this gives.

#include <cstdint>
#include <vector>

#include "engine/Attributes.h"

class CLinearOracle {
public:
    CLinearOracle(CItemTable source, CItemTable snapshot) : m_source(std::move(source)), m_snapshot(std::move(snapshot)) {}

    void Compare();

    CItemTable m_source;
    CItemTable m_snapshot;
    CIndexList m_copy;
    CIndexList m_delete;

private:
    int FindPartner(const CItemTable& partners, int count, int start, int parent, const CAttributes& item) const;
    void FindChanges(int sourceStart, int snapshotStart, int sourceParent, int snapshotParent);
    void AddNewFolder(int folder);
    void FindVanished(int sourceStart, int snapshotStart, int sourceParent, int snapshotParent);
    void DecideFile(int source, int snapshot);

    std::vector<uint8_t> m_marks;
};
