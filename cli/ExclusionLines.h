#pragma once
// The outcome's lines on the exclusions in force: the root's ignore file
// when one was read, and how many entries were left out. Nothing when no
// rule applied.

#include "cli/CliOutput.h"
#include "engine/Attributes.h"

// `walked`: the summary of the walk; `snapshot`: after a comparison, the
// snapshot's, whose excluded entries stay on the target.
void PrintExclusionLines(COutput& out, const FolderSummary& walked, const FolderSummary* snapshot = nullptr);
