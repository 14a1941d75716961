#pragma once
// What a walk could not see (FolderSummary::m_Failures), one line each on
// stderr, as the comparison words them in its warnings.

#include "engine/Attributes.h"

// True when there were failures, which have been printed.
bool PrintWalkFailures(const FolderSummary& summary);
