// Placeholder: being written.
#include "cli/CliOutput.h"
#include "cli/Commands.h"
int RunCopyCommand(const Arguments&) { PrintError("not built yet"); return 1; }
