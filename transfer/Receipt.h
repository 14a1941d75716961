#pragma once
// The receipt of an apply: what it did to the target, written by apply into
// the transfer folder beside the manifest it speaks for, so that the folder
// carries it back to the source. Two files: RECEIPT_TEXT_NAME for a person,
// and RECEIPT_NAME for tools, in the manifest's line format:
//   tarvik-receipt  1
//   manifest-md5    hex      (of the manifest applied; a receipt of another manifest is stale)
//   state           applied | unfinished   (stopped, or with errors: run again)
//   complete        1 | 0    (the manifest's flag)
//   date            YYYY-MM-DDThh:mm:ss  (the target computer's time)
//   target          the target folder
//   P  path                 placed (new, replaced, mode set)
//   R  path                 removed
//   C  path  kept-name      a conflict: the target's version kept beside it under kept-name
//   K  line                 left on the target where the transfer would change or remove it
//   E  line                 what it could not do
//   T  count  folder        went to the trash, per trash folder
//   end  P  R  C  K  E  T   (the count of each kind of line)

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/platform/CString.h"

struct ApplyReceipt {
    bool finished = true;  // ended without being stopped and without errors
    bool complete = true;  // the manifest's flag
    std::string manifestDigest;  // hex
    CString date;
    CString target;
    std::vector<CString> placed;
    std::vector<CString> removed;
    std::vector<std::pair<CString, CString>> conflicts;  // the path, the name the target's version kept
    std::vector<CString> kept;
    std::vector<CString> errors;
    std::vector<std::pair<int, CString>> trash;  // entries, trash folder
};

// Both files, each under a temporary name and then put in place, for the
// folder's manifest (its digest filled in here). 0, or the errno value.
int WriteReceipt(const CString& transferFolder, ApplyReceipt receipt);

// The receipt in the folder when it speaks for the folder's manifest;
// nullopt when there is none or a stale one. A damaged one gives nullopt
// with `problem` set.
std::optional<ApplyReceipt> ReadReceipt(const CString& transferFolder, CString& problem);

// Removes both files; 0 when they are gone (or never were), else the errno value.
int RemoveReceipt(const CString& transferFolder);

// What the source is told of a receipt: the target's conflicts and kept
// entries, what the apply could not do, and an apply that did not finish.
std::vector<CString> ReceiptWarnings(const ApplyReceipt& receipt);
