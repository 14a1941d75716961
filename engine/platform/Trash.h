#pragma once
// The desktop's trash, laid out as file managers read it, so that what goes
// there can be restored from them. An entry on the volume of the home trash
// ($XDG_DATA_HOME/Trash, by default ~/.local/share/Trash) goes there; an entry
// on any other volume goes to the trash at that volume's top folder:
// .Trash/UID when .Trash is a real folder (no link) with the sticky bit, else
// .Trash-UID, made with mode 0700. Each entry is moved into the trash's
// files/ under a name first claimed by info/NAME.trashinfo (made with
// O_EXCL), which holds its original path (percent-encoded; absolute in the
// home trash, relative to the top folder elsewhere) and the time it went.
//
// An entry is only ever renamed: a trash on another device than the entry,
// or one that cannot be found or made, fails, and the entry stays where it is.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/platform/CString.h"

class CRootedFolder;

struct TrashEnvironment {
    CString dataHome;  // where the home trash lives in; empty: no home trash
    uint32_t uid = 0;
};

// From XDG_DATA_HOME (when absolute), else HOME/.local/share, and the real user id.
TrashEnvironment TrashEnvironmentOfProcess();

class CTrash {
public:
    explicit CTrash(TrashEnvironment environment);
    ~CTrash();
    CTrash(const CTrash&) = delete;
    CTrash& operator=(const CTrash&) = delete;

    // Moves entry `relative` of `tree` into the trash of its volume. `root`
    // is the real path of the tree's root, for the original path recorded.
    // On success `trashFolder` names the trash used; on failure `problem`
    // says why and the entry is where it was.
    bool Move(const CRootedFolder& tree, const CString& root, const CString& relative, CString& trashFolder,
              CString& problem);
    // Finds or makes the trash that entries of the folder at real path
    // `folder` would go to, moving nothing.
    bool Prepare(const CString& folder, CString& trashFolder, CString& problem);

private:
    struct Can;
    // The trash of the volume `device` that holds the folder at `folder`;
    // nullptr with `problem` set when there is none to be had.
    Can* CanFor(uint64_t device, const std::string& folder, CString& problem);
    std::unique_ptr<Can> OpenHomeCan(CString& problem) const;
    std::unique_ptr<Can> OpenVolumeCan(uint64_t device, const std::string& folder, CString& problem) const;

    const TrashEnvironment m_environment;
    std::vector<std::unique_ptr<Can>> m_cans;
    std::vector<uint64_t> m_refused;  // devices whose trash failed, with m_refusals
    std::vector<CString> m_refusals;
};

// The Path= value of a trash info file: every byte but letters, digits,
// "-_.!~*'()" and '/' as %XX.
std::string EscapeTrashPath(std::string_view bytes);
