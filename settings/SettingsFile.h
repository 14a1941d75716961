#pragma once
// The settings that tarvik-cli and the window share, in a key file that the
// user edits by hand: $XDG_CONFIG_HOME/tarvik/settings.conf (the
// freedesktop convention; ~/.config when XDG_CONFIG_HOME is unset or not an
// absolute path). One group, [tarvik], whose keys are the command line's
// options without their dashes:
//
//   [tarvik]
//   exclude=node_modules/;.git/;*.tmp      a list: ';' between rules, "\;" for one in a rule
//   exclude-from=/home/me/rules.txt        a list of rule files
//   ignore-creation-time=true
//   short-digests=false
//   by-content=false
//   modify-window=1
//   time-shift=1
//   digest-threads=4
//
// Read with GLib's GKeyFile. A file that is there but cannot be read, or
// holds a key or value this program does not know, is a problem the caller
// reports before anything is done: a setting left out silently (an
// exclusion above all) could cost the target its entries.

#include <optional>
#include <string_view>
#include <string>
#include <vector>

#include "engine/WorkerState.h"
#include "engine/platform/CString.h"

// More digest threads than this only cost memory and system resources.
inline constexpr unsigned MAX_DIGEST_THREADS = 256;
// A day, and a day's hours: beyond these a time is no longer nearly equal.
inline constexpr unsigned MAX_MODIFY_WINDOW = 86400;
inline constexpr unsigned MAX_TIME_SHIFT_HOURS = 24;

struct Settings {
    CompareOptions compare;
    std::vector<std::string> exclude;      // rules
    std::vector<std::string> excludeFrom;  // files of rules
    std::optional<unsigned> digestThreads;
};

struct SettingsRead {
    CString path;
    bool found = false;    // false: there is no file, and the defaults hold
    std::string problem;   // why the file is not used; empty when it is
    Settings settings;
};

// Where the file is, from the environment.
CString SettingsFilePath();
SettingsRead ReadSettingsFile(const CString& path);

// Gives the options the settings: comparison options, digest thread count
// and exclusions, those of the exclude-from files read now. Empty, or why a
// file of rules could not be read.
std::string ApplySettings(const Settings& settings, WorkerOptions& options);

// "key=value, ..." for each setting that differs from the default, in the
// file's key order; empty when none does.
std::string SettingsInForce(const Settings& settings);

// A digest thread count as text (the window's environment variable):
// decimal digits up to MAX_DIGEST_THREADS; nothing for any other text.
std::optional<unsigned> ParseDigestThreads(std::string_view value);
