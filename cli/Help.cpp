/*
 * Holds the command line's help as constant text and writes it to stdout or stderr. One table,
 * kCommands, feeds everything: the lookup hands out a pointer to an entry, PrintCommandHelp prints
 * that entry in full, and the overview and the usage lines loop over the same table, so a new
 * entry shows up in all of them. Option paragraphs shared by several commands are macros spliced
 * into the table's literals. Nothing is changed at run time, so the functions can be called in any
 * order. The texts are plain prose: nothing here ties an option, exit code or file name in them to
 * the code that implements it.
 */
#include "cli/Help.h"

#include <cstdio>

namespace {

// A raw string: its line breaks and indentation reach the terminal as they stand, quotes and
// backslashes need no escape, and a closing parenthesis followed directly by a double quote would
// end it early. The text closes with one newline, which PrintOverview counts on for its spacing.
// File names such as RemoveFiles.tarvik-applied and options such as --replace-transfer are spelled
// out by hand, so a rename must be carried into this text, into kShortWorkflow where it occurs and
// into the details in kCommands.
constexpr std::string_view kWorkflow = R"(tarvik-cli keeps a folder on one computer (the source) in step with a folder
on another computer (the target) when the two are not connected.

The cycle:
  1. On the target computer, take a snapshot of the target folder:
       tarvik-cli snapshot TARGET target.fsi
     and carry target.fsi to the source computer.
  2. On the source computer, see what changed, then copy it into a transfer
     folder and bring the snapshot up to date:
       tarvik-cli compare target.fsi SOURCE
       tarvik-cli copy --update-snapshot target.fsi SOURCE TRANSFER
     and carry the TRANSFER folder to the target computer. The same
     TRANSFER can serve every cycle: a copy first removes what the earlier
     copy put there. Keep it for transfers only.
  3. On the target computer, apply the transfer, guarded (it checks the
     transfer first and keeps what changed on the target since):
       tarvik-cli apply TRANSFER TARGET
     or by hand: put the transfer's content over the target folder, then
     delete what is gone from the source:
       cp -a TRANSFER/. TARGET/
       sh TARGET/RemoveFiles.sh
       touch TRANSFER/RemoveFiles.tarvik-applied
     (on Windows: copy the content of TRANSFER into the target folder, run
     RemoveFiles.bat there and make an empty RemoveFiles.tarvik-applied in
     TRANSFER). The last step, which apply does itself, marks the transfer
     as applied: a copy into a folder whose transfer was not applied is
     refused, unless --replace-transfer is given.
  The updated target.fsi now describes the target as step 3 leaves it: the
  next cycle starts again at step 2. The snapshot before the update is kept
  as ~target.fsi; if a transfer is never applied, move ~target.fsi back to
  target.fsi.
  apply also leaves its receipt in TRANSFER (RemoveFiles.tarvik-receipt and
  RemoveFiles.tarvik-receipt.txt): what it placed, removed, kept as conflicts
  and could not do. Back on the source, copy into that TRANSFER (and compare
  with --transfer=TRANSFER) prints the target's conflicts and kept entries as
  warnings. The rule of the snapshot update: it counts on the last transfer
  in TRANSFER having been applied in full. A transfer never applied, or
  whose receipt says its apply did not finish, refuses the next copy into
  that folder; with --replace-transfer the copy runs but leaves target.fsi
  as it is (~target.fsi is the way back). What the target kept (conflict
  copies, entries kept where the transfer would remove them) is in no
  updated snapshot: nothing removes what a snapshot does not record, so it
  stays on the target until the source takes it in.
)";

// The reminder that PrintCommandHelp puts under one command's details. Its by-hand line ends with
// the deletion script; the step that marks the transfer as applied is told only in the full text,
// to which the first line points. A change to the steps of the cycle belongs in both texts.
constexpr std::string_view kShortWorkflow = R"(The cycle (tarvik-cli --help tells it in full):
  target:  tarvik-cli snapshot TARGET target.fsi
  source:  tarvik-cli compare target.fsi SOURCE
           tarvik-cli copy --update-snapshot target.fsi SOURCE TRANSFER
  target:  tarvik-cli apply TRANSFER TARGET
           (or by hand: cp -a TRANSFER/. TARGET/ && sh TARGET/RemoveFiles.sh)
)";

// Printed last by both the overview and the help of a single command, so it has to hold for every
// command and names the one it is about where a code is special, as 5 is for apply. The details in
// kCommands quote some of these codes again, for example exit 4 for --max-delete and exit 5 for a
// damaged transfer; a changed meaning must be followed there too.
constexpr std::string_view kExitCodes = R"(Exit codes (every command):
  0  done, nothing to report
  1  done, with error lines or warnings (a transfer is then usable but may
     be incomplete, and the snapshot is not updated); or a file or folder
     named on the command line could not be opened
  2  usage: an unknown command or option, a missing operand
  3  interrupted by SIGINT (Ctrl+C) or SIGTERM; the outcome so far is
     printed (a second signal ends the program at once)
  4  refused before anything changed: a damaged snapshot, overlapping
     folders, a locked destination, a reserved name, no room, more
     deletions than --max-delete allows; for apply: a target folder
     that is missing or in use by another apply
  5  apply only: the transfer folder is not as its manifest lists it (a
     missing, short or damaged file, a damaged or hostile manifest);
     refused before anything changed
)";

// This and the next three texts are macros because adjacent string literals are joined only while
// compiling; a string_view constant could not be spliced into the middle of an entry's details.
// They stand between literals without a comma: a comma there would begin a new field of
// CommandHelp. Each line but the last ends in a backslash with nothing after it, and each text
// ends in a newline, so whatever follows starts on a fresh line. This one serves scan, snapshot,
// compare and copy.
#define TARVIK_DIGEST_THREADS_HELP \
    "  --digest-threads=N  read file digests on N threads, at most 256 (default:\n" \
    "                      one per processor; 1 suits a single spinning disk)\n"

// Comes last among the shared option texts because snapshot and copy add their own indented remark
// on excluded entries right behind it. The order of the rules matters to the reader: with
// --exclude=*.log followed by --exclude=!keep.log, the last rule that matches keep.log is the
// second, so that file stays in while other .log files are left out; the other way round it would
// be left out as well.
#define TARVIK_EXCLUDE_HELP \
    "  --exclude=PATTERN   leave out the entries PATTERN matches (as often as\n" \
    "                      needed): not walked, not copied, never deleted. A\n" \
    "                      name or glob matches at any depth, a leading / only\n" \
    "                      at the root, a trailing / only folders, ** across\n" \
    "                      folders; !PATTERN takes an entry back. The last\n" \
    "                      matching rule decides, as in .gitignore.\n" \
    "  --exclude-from=FILE the rules of FILE, one a line (# comments)\n" \
    "        A file .tarvikignore in the folder's root applies by itself,\n" \
    "        before these. Give the source and the target the same rules: the\n" \
    "        settings file does that for every command.\n" \
    "  --no-settings       leave the settings file unread: $XDG_CONFIG_HOME/tarvik/\n" \
    "                      settings.conf (~/.config/tarvik/settings.conf), whose\n" \
    "                      keys are these options without their dashes, and\n" \
    "                      which the options given here override or add to\n"

// Shared by compare and copy, so that both describe the same pairing. An example of the last
// clause: a.txt is gone from the source, and x/a.txt and y/a.txt are both new with its size,
// last-write time and digest. Two candidates fit, so no move is listed, and the change shows as
// two copies and one deletion.
#define TARVIK_MOVES_HELP \
    "  --no-moves\n" \
    "        list a file found again under another name or in another folder\n" \
    "        as a copy and a deletion. Without it such a file (of the same size,\n" \
    "        last-write time and digest; a snapshot without digests finds none)\n" \
    "        is a move, and a renamed folder whose files are all unchanged one\n" \
    "        folder move; where two candidates fit, neither is taken.\n"

// Shared by compare and copy, since a copy compares first and both must decide alike. For the
// window: a time of 10:00:01 kept in 2-second steps becomes 10:00:00 or 10:00:02, one second off,
// which a window of 1 accepts. For the shift: with --time-shift=1 and that window, times 3601
// seconds apart are one hour and one second apart and count as equal, while 3605 seconds do not.
// The 2^-32 follows from comparing four bytes, which are 32 bits.
#define TARVIK_COMPARE_OPTIONS_HELP \
    "  --modify-window=SECONDS\n" \
    "        take times (last-write and creation) that differ by at most\n" \
    "        SECONDS as equal. For a target on FAT, which keeps last-write times\n" \
    "        in 2-second steps: 1. The outcome proposes it for a snapshot taken\n" \
    "        on FAT or exFAT where that would leave files alone.\n" \
    "  --time-shift=HOURS\n" \
    "        also take times that differ by a whole number of hours, up to\n" \
    "        HOURS (within the window), as equal: FAT keeps local time, and a\n" \
    "        daylight-saving change shifts every time on it by an hour.\n" \
    "  --ignore-creation-time\n" \
    "        leave creation times out of the file decision: size, attributes\n" \
    "        and last-write time decide. For a target filled by a copy tool\n" \
    "        (cp -a, rsync): no tool can set a file's creation (birth) time, so\n" \
    "        without this option every such file counts as changed.\n" \
    "  --short-digests\n" \
    "        let the four digest bytes a snapshot file stores decide against\n" \
    "        the first four bytes of the source file's digest. Without it a\n" \
    "        snapshot read from a file can never show a file with other times\n" \
    "        unchanged, and every such file is read and copied. A changed file\n" \
    "        of the same size slips through with a probability of 2^-32.\n" \
    "  --by-content\n" \
    "        decide every file of equal size by its content, whatever its times\n" \
    "        say: finds an edit that kept size and last-write time, which no\n" \
    "        quick check sees. Needs a snapshot with digests (as snapshot takes\n" \
    "        it by default); against a snapshot file, content is compared by\n" \
    "        the four-byte rule of --short-digests. Reads every such file.\n"

// The fields follow CommandHelp: name, usage, summary, details. All four are string views, so two
// swapped texts would still compile. The usage starts with the command's name but leaves out the
// program's, which the print functions put in front; usage and summary carry no newline, while the
// details end in exactly one. These are ordinary literals, unlike the raw ones above, so quotes
// and backslashes are escaped: four backslashes in the source print as two. The views point at
// literals, which live as long as the program. The order here is the order in which commands are
// listed.
constexpr CommandHelp kCommands[] = {
    {"scan", "scan [--checksums] [--digest-threads=N] [--exclude=PATTERN]... FOLDER", "walk FOLDER and print its table",
     "Walks FOLDER and prints one TAB-separated line per entry: index, parent,\n"
     "first child, attributes, creation time, last-write time, size, digest,\n"
     "name, path (control characters escaped as \\xHH, a backslash as \\\\),\n"
     "then \"Найдено объектов: N\".\n"
     "Entries that could not be listed or described are named on stderr\n"
     "(exit 1).\n\n"
     "Options:\n"
     "  --checksums         also read the MD5 digest of every file\n" TARVIK_DIGEST_THREADS_HELP
     TARVIK_EXCLUDE_HELP},
    {"snapshot", "snapshot [--no-checksums] [--digest-threads=N] [--exclude=PATTERN]... FOLDER FILE.fsi",
     "take a snapshot of FOLDER (the target) and save it as FILE.fsi",
     "Walks FOLDER with the digests of its files and saves it as FILE.fsi. The\n"
     "folder is stored as an absolute path. FILE.fsi is written under a\n"
     "temporary name and replaces an older file only when complete. Entries\n"
     "that could not be listed or described are named on stderr (exit 1; the\n"
     "snapshot is still written, and a comparison never deletes them).\n\n"
     "Options:\n"
     "  --no-checksums      leave the digests out (faster; a comparison then\n"
     "                      decides by size and times alone)\n" TARVIK_DIGEST_THREADS_HELP
     TARVIK_EXCLUDE_HELP
     "        Excluded entries are left out of FILE.fsi; the comparison on the\n"
     "        source then never deletes them only when the source has the same\n"
     "        rules (they would otherwise be sent as new).\n"
     "\nNext: carry FILE.fsi to the source computer and run\n"
     "  tarvik-cli compare FILE.fsi SOURCE\n"},
    {"show", "show [--entries] FILE.fsi", "print the summary of a snapshot file",
     "Loads FILE.fsi and prints its counts and the folder it describes.\n\n"
     "Options:\n"
     "  --entries           print its entries first, as scan prints them\n"},
    {"compare", "compare [OPTIONS] [--transfer=TRANSFER] FILE.fsi [SOURCE]", "list what a copy would copy and delete",
     "Loads the snapshot FILE.fsi, walks SOURCE (default: the folder the snapshot\n"
     "describes) and prints the counts, the files to copy and the entries to\n"
     "delete, then the moves (old -> new). Changes nothing. Lines about what the\n"
     "walk could not see or read are printed after the lists (exit 1).\n"
     "With --transfer=TRANSFER, the receipt that apply left in the transfer\n"
     "folder brought back from the target is printed last: what the apply did,\n"
     "and the target's conflicts, kept entries and errors as warnings.\n\n"
     "Entries the rules exclude are left out on both sides: the snapshot's stay\n"
     "on the target, and the outcome counts them.\n\n"
     "Options:\n" TARVIK_COMPARE_OPTIONS_HELP TARVIK_MOVES_HELP TARVIK_DIGEST_THREADS_HELP TARVIK_EXCLUDE_HELP
     "\nNext: tarvik-cli copy --update-snapshot FILE.fsi SOURCE TRANSFER\n"},
    {"copy", "copy [OPTIONS] FILE.fsi SOURCE TRANSFER",
     "copy what changed into TRANSFER, write the deletion scripts, update the snapshot",
     "Compares as compare does, copies the new and changed files of SOURCE into\n"
     "the folder TRANSFER (created if missing) and writes RemoveFiles.sh and\n"
     "RemoveFiles.bat there, which delete on the target what is gone from the\n"
     "source (RemoveFiles.sh into the desktop's trash with gio trash where the\n"
     "target has gio; it says what it deletes for good instead). First prints\n"
     "the receipt of the last apply of the transfer in TRANSFER, with the\n"
     "target's conflicts as warnings (tarvik-cli --help: the rule of the\n"
     "snapshot update). Prints the outcome: the number of copied files, the\n"
     "error lines and warnings, and what to do next.\n"
     "A copy that was stopped, failed or was killed can be run again into the\n"
     "same TRANSFER against the same FILE.fsi and SOURCE: each file it left whole\n"
     "(its size and, with digests, its MD5 read back from TRANSFER) whose source\n"
     "is unchanged since stays, and the outcome counts it; only the rest is\n"
     "copied. TRANSFER/RemoveFiles.tarvik-journal records what arrived.\n\n"
     "Options:\n"
     "  --update-snapshot   afterwards, save the source as the new FILE.fsi; the\n"
     "                      old one becomes ~FILE.fsi (one backup). Only after a\n"
     "                      copy without error lines and warnings, with the\n"
     "                      deletion script written when deletions are pending;\n"
     "                      otherwise the outcome says why not.\n"
     "  --no-delete-script  write no deletion script (the snapshot is then not\n"
     "                      updated while deletions are pending)\n"
     "  --no-checksums      read no digests while copying\n"
     "  --replace-transfer  delete a transfer in TRANSFER that was not applied;\n"
     "                      without it such a copy is refused (exit 4)\n"
     "  --one-file          write the transfer as one archive, Transfer.tar (a\n"
     "                      POSIX pax archive; in parts Transfer.tar.000, ...\n"
     "                      where the medium takes no file that large), beside\n"
     "                      the manifest and the scripts. On the target: tarvik-cli\n"
     "                      apply, as for the files, or by hand: tar -xpf\n"
     "                      Transfer.tar -C TARGET, then sh RemoveFiles.sh\n"
     "                      (parts: cat Transfer.tar.* | tar -xpf - -C TARGET)\n"
     "  --compress          with --one-file: Transfer.tar.zst, zstd-compressed\n"
     "                      (tar --zstd -xpf ...)\n"
     "  --limit=SIZE        carry at most SIZE (bytes, or 300M, 4G: K, M, G, T)\n"
     "                      of this change: whole files in the comparison's order\n"
     "                      while they fit (an entry that changes kind with\n"
     "                      everything below it), every new folder, and the\n"
     "                      deletions that wait for nothing still to come (a file\n"
     "                      a folder replaces stays until that folder arrives).\n"
     "                      The transfer is marked partial; with --update-snapshot\n"
     "                      the snapshot describes the target once this part is\n"
     "                      applied, and the next copy sends the rest. SIZE fill:\n"
     "                      what TRANSFER's file system has free (less 1 MiB and\n"
     "                      1 KiB an entry for the manifest and the scripts)\n"
     "  --check-medium      copy nothing: say what TRANSFER's file system cannot\n"
     "                      hold of this copy (links, modes, names, large files)\n"
     "                      and how each case travels\n"
     "  --max-delete=N      refuse the copy (exit 4) when it would delete more\n"
     "                      than N entries. Without it, deleting more than half\n"
     "                      of the snapshot's entries is a warning (exit 1, no\n"
     "                      update): check that SOURCE is the right folder.\n"
     TARVIK_COMPARE_OPTIONS_HELP TARVIK_MOVES_HELP TARVIK_DIGEST_THREADS_HELP TARVIK_EXCLUDE_HELP
     "        The updated snapshot keeps the target's excluded entries.\n"
     "\nNext, on the target computer:\n"
     "  cp -a TRANSFER/. TARGET/\n"
     "  sh TARGET/RemoveFiles.sh\n"
     "  touch TRANSFER/RemoveFiles.tarvik-applied\n"
     "or, guarded: tarvik-cli apply TRANSFER TARGET\n"},
    {"apply", "apply [--dry-run] [--verify] [--target-moved] [--no-trash] TRANSFER TARGET",
     "apply a transfer folder to the target folder, keeping what changed on the target",
     "On the target computer, instead of cp and RemoveFiles.sh: checks TRANSFER\n"
     "against the manifest that copy wrote into it (every file there with its\n"
     "size; its MD5 digest with --verify, or always when the files with digests\n"
     "hold 64 MiB or less) and refuses a damaged transfer before anything changes\n"
     "(exit 5). Then places each new and changed file and link through a\n"
     "temporary name, with the source's last-write time and permissions, and\n"
     "removes what vanished from the source; flushes TARGET at the end.\n"
     "What it replaces or removes goes to the desktop's trash of its volume\n"
     "(~/.local/share/Trash, or .Trash-UID at the top of another drive), where a\n"
     "file manager restores it; where no trash can be found or made, apply is\n"
     "refused before anything changes, and an entry that cannot go there stays\n"
     "(an error line). --no-trash deletes instead. A move renames the target's\n"
     "file first, only where it is the one the snapshot saw (size, time and\n"
     "MD5); else it stays as it is and is named.\n"
     "An entry that changed on the target since the snapshot, or that was made\n"
     "there where the transfer brings a new one, is kept beside it as\n"
     "\"name (конфликт YYYY-MM-DD).ext\" and named in the outcome; a changed entry\n"
     "that the transfer would remove stays, and so does a vanished folder that\n"
     "holds anything the snapshot did not record. Nothing outside TARGET and\n"
     "nothing through a link in it is touched. An incomplete transfer (a copy\n"
     "that was stopped or had errors) places what arrived and removes nothing.\n"
     "A one-file transfer (copy --one-file) is read from its archive as it\n"
     "stands, never unpacked first: each part's size and MD5 is checked, then each\n"
     "file is staged beside its place and checked by its MD5; a damaged part or\n"
     "member, or a member the manifest does not list, refuses it (exit 5).\n"
     "An interrupted apply can be run again: what is in place is left alone.\n"
     "An apply without error lines marks TRANSFER as applied\n"
     "(RemoveFiles.tarvik-applied), so that the next copy into it may replace it.\n"
     "A TARGET other than the folder the snapshot was taken of is refused (exit 4),\n"
     "and so is one where most of the snapshot's entries looked at are not as it\n"
     "recorded them (another folder, or another computer's snapshot).\n\n"
     "Options:\n"
     "  --dry-run           print what would be done; change nothing\n"
     "  --verify            check the MD5 digest of every transfer file, and of\n"
     "                      every target file to be replaced or removed against\n"
     "                      the snapshot's four stored digest bytes\n"
     "  --target-moved      the target folder was moved: TARGET is the snapshot's\n"
     "                      folder at another path\n"
     "  --no-trash          delete what is replaced or removed instead of moving it\n"
     "                      to the trash\n"},
};

// Writes by length, because a string_view need not end in a null character, and without a format,
// so a percent sign in a help text stays a plain character. It uses the same stdio stream as the
// printf in PrintOverview, so the two kinds of output keep the order of the calls.
void Print(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

}  // namespace

// Walks the table from the front; a handful of entries needs no index. The pointer leads into the
// constant table, so it stays valid for the whole run and the caller must not free it.
const CommandHelp* FindCommandHelp(std::string_view name)
{
    // Bound by reference because the element's address is returned: with a copy per step, the
    // pointer would dangle as soon as the loop is left.
    for (const CommandHelp& help : kCommands) {
        // Compares the whole name and its case, so "snap", "Copy" and an empty name find nothing.
        if (help.name == name)
            return &help;
    }
    // To be tested before the result goes to PrintCommandHelp, which takes a reference and cannot
    // stand for a missing entry.
    return nullptr;
}

// Prints the full workflow first and the exit codes last; the commands between them appear with
// name and summary only, their options being left to the help of each command.
void PrintOverview()
{
    Print("Usage: tarvik-cli COMMAND [OPTIONS] OPERANDS...\n\n");
    Print(kWorkflow);
    // The workflow text ends its own last line, so the leading newline here makes the blank line
    // before the heading.
    Print("\nCommands:\n");
    // The precision after the dot takes the view's length, which printf needs since the text may
    // have no terminator, and which must be an int, hence the cast. The width of 9 pads the name:
    // "scan" gets five spaces and "snapshot", the longest at 8 characters, gets one; with the
    // space in the format, each summary starts in the same column. A name longer than 9 characters
    // would push its summary to the right.
    for (const CommandHelp& help : kCommands)
        std::printf("  %-9.*s %.*s\n", static_cast<int>(help.name.size()), help.name.data(),
                    static_cast<int>(help.summary.size()), help.summary.data());
    // The first newline sets the hint apart from the list, and the last two leave a blank line
    // before the exit codes.
    Print("\nRun \"tarvik-cli COMMAND --help\" for a command's options.\n\n");
    Print(kExitCodes);
}

// Goes from the particular to the general: the usage line, the command's own details, the short
// cycle, the exit codes. The entry is only read, and normally comes from FindCommandHelp.
void PrintCommandHelp(const CommandHelp& help)
{
    // The usage text that follows supplies the command's name, so the name field is not printed
    // here.
    Print("Usage: tarvik-cli ");
    Print(help.usage);
    // Usage has no newline of its own: the first one ends its line, the second leaves a blank
    // line.
    Print("\n\n");
    Print(help.details);
    // One newline is enough for a blank line here, since the details already end in one; the same
    // holds after the short workflow.
    Print("\n");
    Print(kShortWorkflow);
    Print("\n");
    Print(kExitCodes);
}

// Writes to stderr, so that output redirected from stdout, such as the table of scan, does not get
// the usage lines mixed in. It neither ends the program nor sets the exit code; both are left to
// the caller.
void PrintUsage()
{
    std::fputs("usage:\n", stderr);
    // Lists the usage of every command, whichever was mistyped. The length is passed for the same
    // reason as in PrintOverview.
    for (const CommandHelp& help : kCommands)
        std::fprintf(stderr, "  tarvik-cli %.*s\n", static_cast<int>(help.usage.size()), help.usage.data());
    // Sends the reader on to the overview, since the usage lines alone explain neither the order
    // of the commands nor the codes.
    std::fputs("Run \"tarvik-cli --help\" for the workflow and the exit codes.\n", stderr);
}
