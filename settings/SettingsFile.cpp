/*
 * Turns the key file into a Settings value, puts that into WorkerOptions and prints it back as one
 * line. ReadSettingsFile loads the file and has CSettingsReader check all names before it reads
 * values. SettingsRead::problem is the state these steps share: once it is set, the remaining keys
 * are skipped and the settings fall back to their defaults, so a caller gets the whole file or
 * nothing of it. ApplySettings then overwrites the comparison options but adds to the exclusions.
 */
#include "settings/SettingsFile.h"

#include <glib.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <memory>
#include <set>
#include <string_view>

namespace {

constexpr const char* kGroup = "tarvik";

constexpr const char* kExclude = "exclude";
constexpr const char* kExcludeFrom = "exclude-from";
constexpr const char* kIgnoreCreationTime = "ignore-creation-time";
constexpr const char* kShortDigests = "short-digests";
constexpr const char* kByContent = "by-content";
constexpr const char* kModifyWindow = "modify-window";
constexpr const char* kTimeShift = "time-shift";
constexpr const char* kDigestThreads = "digest-threads";

// CheckNames refuses a key that is not in this set, so a new setting needs its entry here as well
// as its read in Run. The transparent std::less<> lets contains take a string_view without
// building a string.
const std::set<std::string, std::less<>> kKeys{kExclude,     kExcludeFrom,  kIgnoreCreationTime, kShortDigests,
                                               kByContent,   kModifyWindow, kTimeShift,          kDigestThreads};

using KeyFile = std::unique_ptr<GKeyFile, decltype(&g_key_file_free)>;

// Takes the error's message and frees it.
std::string Message(GError* error)
{
    // Copied before the error is freed, as the text belongs to it. The caller's own pointer
    // dangles after this call and must not be used again.
    std::string text = error ? error->message : "unknown error";
    g_clear_error(&error);
    return text;
}

// Fills the settings of the SettingsRead it was given. Both the key file and that result are
// borrowed and must outlive the reader.
class CSettingsReader {
public:
    CSettingsReader(GKeyFile* file, SettingsRead& read) : m_file(file), m_read(read) {}

    void Run()
    {
        if (!CheckNames())
            return;
        Settings& settings = m_read.settings;
        // A key that is absent leaves its target as it was, so the defaults of Settings show
        // through.
        Boolean(kIgnoreCreationTime, settings.compare.m_bIgnoreCreationTime);
        Boolean(kShortDigests, settings.compare.m_bShortDigests);
        Boolean(kByContent, settings.compare.m_bContent);
        if (const auto value = Number(kModifyWindow, MAX_MODIFY_WINDOW))
            settings.compare.m_nModifyWindow = *value;
        if (const auto value = Number(kTimeShift, MAX_TIME_SHIFT_HOURS))
            settings.compare.m_nTimeShiftHours = *value;
        // Assigned without a test, unlike the two numbers above: an empty optional means that the
        // file gives no count, which stays distinct from a written 0.
        settings.digestThreads = Number(kDigestThreads, MAX_DIGEST_THREADS);
        List(kExclude, settings.exclude);
        List(kExcludeFrom, settings.excludeFrom);
    }

private:
    // Only the one group and keys this program knows: a misspelt one would be left out unseen.
    bool CheckNames()
    {
        gsize groups = 0;
        std::unique_ptr<gchar*, decltype(&g_strfreev)> names(g_key_file_get_groups(m_file, &groups), g_strfreev);
        for (gsize k = 0; k < groups; ++k) {
            if (std::string_view(names.get()[k]) != kGroup)
                return Fail(std::string("unknown group [") + names.get()[k] + "] (only [" + kGroup + "])");
        }
        // A file without groups, such as an empty one or one of comments only, is valid and
        // changes nothing.
        if (groups == 0)
            return true;
        gsize count = 0;
        std::unique_ptr<gchar*, decltype(&g_strfreev)> keys(g_key_file_get_keys(m_file, kGroup, &count, nullptr),
                                                           g_strfreev);
        for (gsize k = 0; keys && k < count; ++k) {
            if (!kKeys.contains(std::string_view(keys.get()[k])))
                return Fail(std::string("unknown key \"") + keys.get()[k] + "\"");
        }
        return true;
    }

    bool Has(const char* key) const { return g_key_file_has_key(m_file, kGroup, key, nullptr); }

    void Boolean(const char* key, bool& value)
    {
        if (!Has(key) || !m_read.problem.empty())
            return;
        GError* error = nullptr;
        const gboolean given = g_key_file_get_boolean(m_file, kGroup, key, &error);
        if (error)
            Fail(std::string(key) + ": " + Message(error));
        else
            value = given != FALSE;
    }

    std::optional<unsigned> Number(const char* key, unsigned most)
    {
        if (!Has(key) || !m_read.problem.empty())
            return std::nullopt;
        // Parsed from the raw text so that the number must fill the whole value. For
        // digest-threads, "4x" leaves the x unread, "-1" fails because from_chars takes no sign
        // for an unsigned type, and "257" exceeds the limit of 256; each is reported with the text
        // as written.
        std::unique_ptr<gchar, decltype(&g_free)> text(g_key_file_get_value(m_file, kGroup, key, nullptr), g_free);
        const std::string_view value(text ? text.get() : "");
        unsigned number = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
        if (value.empty() || error != std::errc() || end != value.data() + value.size() || number > most) {
            Fail(std::string(key) + ": \"" + std::string(value) + "\" is no whole number from 0 to " +
                 std::to_string(most));
            return std::nullopt;
        }
        return number;
    }

    void List(const char* key, std::vector<std::string>& values)
    {
        if (!Has(key) || !m_read.problem.empty())
            return;
        gsize count = 0;
        GError* error = nullptr;
        std::unique_ptr<gchar*, decltype(&g_strfreev)> list(
            g_key_file_get_string_list(m_file, kGroup, key, &count, &error), g_strfreev);
        if (error) {
            Fail(std::string(key) + ": " + Message(error));
            return;
        }
        for (gsize k = 0; k < count; ++k) {
            // Two separators in a row give an empty item: "a;;b" arrives as three strings and adds
            // two values.
            if (*list.get()[k] != '\0')
                values.emplace_back(list.get()[k]);
        }
    }

    // Keeps the first problem only, so the report names the earliest fault found. The false it
    // returns lets CheckNames fail in one statement; the value readers ignore it.
    bool Fail(std::string problem)
    {
        if (m_read.problem.empty())
            m_read.problem = std::move(problem);
        return false;
    }

    GKeyFile* m_file;
    SettingsRead& m_read;
};

std::string Joined(const std::vector<std::string>& values)
{
    std::string text;
    for (const std::string& value : values)
        text += (text.empty() ? "" : ";") + value;
    return text;
}

}  // namespace

CString SettingsFilePath()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string folder;
    // An empty variable fails this test too and leads to the fallback. With HOME unset, the
    // fallback becomes /.config/tarvik/settings.conf.
    if (config && config[0] == '/') {
        folder = config;
    } else {
        const char* home = std::getenv("HOME");
        folder = std::string(home ? home : "") + "/.config";
    }
    return CString::FromFileName(folder + "/tarvik/settings.conf");
}

SettingsRead ReadSettingsFile(const CString& path)
{
    SettingsRead read;
    read.path = path;
    KeyFile file(g_key_file_new(), g_key_file_free);
    GError* error = nullptr;
    if (!g_key_file_load_from_file(file.get(), path.ToFileName().c_str(), G_KEY_FILE_NONE, &error)) {
        // Only a missing file counts as not found. Any other failure, such as denied access or a
        // line that does not parse, is reported as a file that is there but has a problem.
        if (g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT)) {
            g_clear_error(&error);
            return read;
        }
        read.found = true;
        read.problem = Message(error);
        return read;
    }
    read.found = true;
    CSettingsReader(file.get(), read).Run();
    // Values read before the problem are already stored. With modify-window=1 and then
    // time-shift=99, the window would otherwise stay at 1 although the file is rejected.
    if (!read.problem.empty())
        read.settings = {};
    return read;
}

std::string ApplySettings(const Settings& settings, WorkerOptions& options)
{
    // The next statement replaces the whole struct, so this flag has to be carried across it.
    const bool moves = options.m_CompareOptions.m_bMoves;  // not a setting of the file
    options.m_CompareOptions = settings.compare;
    options.m_CompareOptions.m_bMoves = moves;
    // Without a count in the settings, the one already in the options stays.
    if (settings.digestThreads)
        options.m_nDigestThreads = *settings.digestThreads;
    for (const std::string& rule : settings.exclude)
        options.m_Exclusions.Add(rule);
    for (const std::string& file : settings.excludeFrom) {
        const CString path = CString::FromFileName(file);
        // The first file that cannot be read ends the call. By then the options already hold the
        // comparison settings, the thread count and the earlier rules, so they are partly changed
        // when the returned text is not empty.
        if (const int error = ReadExclusionFile(path, options.m_Exclusions))
            return "cannot read the rules of " + file + ": " + std::string(g_strerror(error));
    }
    return {};
}

std::string SettingsInForce(const Settings& settings)
{
    std::vector<std::string> parts;
    // Both helpers take false or 0 as the default and leave it out, so an explicit
    // digest-threads=0 is not shown either.
    const auto flag = [&](const char* key, bool value) {
        if (value)
            parts.push_back(std::string(key) + "=true");
    };
    const auto number = [&](const char* key, unsigned value) {
        if (value != 0)
            parts.push_back(std::string(key) + "=" + std::to_string(value));
    };
    if (!settings.exclude.empty())
        parts.push_back(std::string(kExclude) + "=" + Joined(settings.exclude));
    if (!settings.excludeFrom.empty())
        parts.push_back(std::string(kExcludeFrom) + "=" + Joined(settings.excludeFrom));
    flag(kIgnoreCreationTime, settings.compare.m_bIgnoreCreationTime);
    flag(kShortDigests, settings.compare.m_bShortDigests);
    flag(kByContent, settings.compare.m_bContent);
    number(kModifyWindow, settings.compare.m_nModifyWindow);
    number(kTimeShift, settings.compare.m_nTimeShiftHours);
    if (settings.digestThreads)
        number(kDigestThreads, *settings.digestThreads);
    // With by-content and a time shift of 1 set, the line reads "by-content=true, time-shift=1".
    std::string line;
    for (const std::string& part : parts)
        line += (line.empty() ? "" : ", ") + part;
    return line;
}

std::optional<unsigned> ParseDigestThreads(std::string_view value)
{
    unsigned count = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), count);
    // As strict as CSettingsReader::Number: "256" gives 256, while "257", "4 " and an empty text
    // give nothing.
    if (value.empty() || error != std::errc() || end != value.data() + value.size() || count > MAX_DIGEST_THREADS)
        return std::nullopt;
    return count;
}
