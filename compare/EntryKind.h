#pragma once
// What an entry is, as the comparison pairs it. Entries are paired by name
// alone; when the two of a pair are of different kinds the old one vanished
// and the new one is new, as if their names differed.

#include "engine/Attributes.h"

enum class EntryKind { File, Folder, Link, Special };

// `specialBit`: 0x04 marks a special entry, as in a table that a walk on
// this platform made (IsPosixRoot of its root). In a table of a Windows root
// it is the system attribute of an ordinary file.
inline EntryKind KindOf(const CAttributes& item, bool specialBit)
{
    if (item.IsFolder())
        return EntryKind::Folder;
    if (item.IsLink())
        return EntryKind::Link;  // compared like a file: its target text is its content
    if (specialBit && (item.m_dwAttributes & 0x04) != 0)
        return EntryKind::Special;
    return EntryKind::File;
}

enum class Pairing {
    Folders,      // both walks go on inside
    Files,        // files or links: the file decision
    KindChanged,  // the snapshot entry vanished, the source entry is new
    LeftAlone,    // a special source entry: neither side is copied or deleted
};

// A special source entry holds nothing that could be carried, so whatever
// the target holds under its name stays. A special snapshot entry paired
// with a real one stands in the way of what the source holds there: it goes,
// as an entry of another kind would (it holds no data).
inline Pairing PairingOf(EntryKind source, EntryKind snapshot)
{
    if (source == EntryKind::Special)
        return Pairing::LeftAlone;
    if (source != snapshot)
        return Pairing::KindChanged;
    return source == EntryKind::Folder ? Pairing::Folders : Pairing::Files;
}
