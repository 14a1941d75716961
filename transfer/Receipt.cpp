/*
 * Turns an ApplyReceipt into the two files of a transfer folder and reads the one for tools back.
 * WriteReceipt takes the digest of the folder's manifest, so the manifest must be in place first;
 * ReadReceipt takes it again and accepts the receipt only when both agree. EncodeReceipt and
 * ParseReceipt are two halves of one line format and have to change together, with the end line's
 * counts guarding against lost lines. ReceiptWarnings then words a receipt for the source, and
 * RemoveReceipt clears both files.
 */
#include "transfer/Receipt.h"

#include <cerrno>
#include <charconv>

#include "engine/ReservedNames.h"
#include "engine/platform/CFile.h"
#include "engine/platform/FileReplace.h"
#include "engine/platform/FileSystem.h"
#include "engine/platform/SystemError.h"
#include "transfer/AppliedMark.h"
#include "transfer/Manifest.h"

namespace {

constexpr std::string_view kMagic = "tarvik-receipt";
// ParseReceipt accepts exactly this number: raising it makes receipts written before read as
// damaged.
constexpr int kVersion = 1;

CString InFolder(const CString& folder, std::u16string_view name) { return folder + PATH_SEPARATOR + CString(name); }

std::string Utf8(const CString& text) { return text.ToFileName(); }

// Joins the fields with tabs: R and a/b become one line, R, tab, a/b. Free text must be escaped by
// the caller, since a raw tab or line end would split it. The first field must not be empty,
// because an empty line so far is what suppresses the tab.
std::string Line(std::initializer_list<std::string> fields)
{
    std::string line;
    for (const std::string& field : fields)
        line += (line.empty() ? "" : "\t") + field;
    return line + "\n";
}

std::string EncodeReceipt(const ApplyReceipt& receipt)
{
    std::string text = Line({std::string(kMagic), std::to_string(kVersion)});
    text += Line({"manifest-md5", receipt.manifestDigest});
    text += Line({"state", receipt.finished ? "applied" : "unfinished"});
    text += Line({"complete", receipt.complete ? "1" : "0"});
    text += Line({"date", EscapedText(receipt.date)});
    text += Line({"target", EscapedText(receipt.target)});
    for (const CString& path : receipt.placed)
        text += Line({"P", EscapedText(path)});
    for (const CString& path : receipt.removed)
        text += Line({"R", EscapedText(path)});
    for (const auto& [path, kept] : receipt.conflicts)
        text += Line({"C", EscapedText(path), EscapedText(kept)});
    for (const CString& line : receipt.kept)
        text += Line({"K", EscapedText(line)});
    for (const CString& line : receipt.errors)
        text += Line({"E", EscapedText(line)});
    for (const auto& [count, folder] : receipt.trash)
        text += Line({"T", std::to_string(count), EscapedText(folder)});
    // The counts stand in the order in which EndAgrees compares them. Two paths placed, one
    // removed and nothing else gives end 2 1 0 0 0 0.
    return text + Line({"end", std::to_string(receipt.placed.size()), std::to_string(receipt.removed.size()),
                        std::to_string(receipt.conflicts.size()), std::to_string(receipt.kept.size()),
                        std::to_string(receipt.errors.size()), std::to_string(receipt.trash.size())});
}

// An empty list leaves out its heading too, so the text names only what happened.
void AddList(std::string& text, const char* heading, const std::vector<CString>& lines)
{
    if (lines.empty())
        return;
    text += heading + std::to_string(lines.size()) + "\n";
    for (const CString& line : lines)
        text += "  " + Utf8(line) + "\n";
}

// Names go in unescaped, unlike in EncodeReceipt, so this text is for reading and cannot be parsed
// back reliably.
std::string ReceiptText(const ApplyReceipt& receipt)
{
    std::string text = "Receipt of tarvik-cli apply\nTarget: " + Utf8(receipt.target) + "\nDate: " + Utf8(receipt.date) +
                       "\n";
    text += receipt.finished ? "The apply ended without errors.\n"
                             : "The apply did not finish (stopped, or with errors): run the same apply again.\n";
    if (!receipt.complete)
        text += "The transfer is incomplete (its copy was stopped or had errors): nothing was removed.\n";
    for (const auto& [count, folder] : receipt.trash)
        text += "Moved to the trash: " + std::to_string(count) + " in " + Utf8(folder) + "\n";
    std::vector<CString> conflicts;
    for (const auto& [path, kept] : receipt.conflicts)
        conflicts.push_back(path + u" - the target's version kept as " + kept);
    AddList(text, "Conflicts kept: ", conflicts);
    AddList(text, "Left on the target: ", receipt.kept);
    AddList(text, "Errors: ", receipt.errors);
    AddList(text, "Placed: ", receipt.placed);
    AddList(text, "Removed: ", receipt.removed);
    return text;
}

// Appends to text, so the caller passes it empty. After a false result it may hold a part of the
// file and must not be used.
bool ReadWhole(const CString& path, std::string& text)
{
    CFile file;
    if (!file.Open(path, CFile::modeRead))
        return false;
    try {
        char block[1 << 16];
        while (const size_t got = file.Read(block, sizeof block)) {
            text.append(block, got);
            // Checked after each block, so a file of any size costs at most the limit plus one
            // block of 65536 bytes.
            if (text.size() > MANIFEST_MAX_BYTES)
                return false;
        }
    } catch (const CFileException&) {
        return false;
    }
    return true;
}

// The whole field must be a number: 12x stops early, an empty field or -1 does not convert, and a
// value too large for size_t is an error.
bool ParseCount(std::string_view field, size_t& value)
{
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    return error == std::errc() && end == field.data() + field.size();
}

// One line into the receipt; false when it is not a line a receipt holds.
bool ParseLine(const std::vector<std::string_view>& fields, ApplyReceipt& receipt)
{
    const std::string_view kind = fields[0];
    std::vector<CString> values;
    // Every value is unescaped before the kind is looked at, so one broken escape refuses the line
    // whatever it is. values[0] belongs to fields[1].
    for (size_t k = 1; k < fields.size(); ++k) {
        const std::optional<CString> value = UnescapedText(fields[k]);
        if (!value)
            return false;
        values.push_back(*value);
    }
    // Adds the value and yields true only when the line has exactly one; otherwise the list stays
    // as it was.
    const auto one = [&](std::vector<CString>& list) { return values.size() == 1 && (list.push_back(values[0]), true); };
    if (kind == "manifest-md5" && values.size() == 1)
        receipt.manifestDigest = Utf8(values[0]);
    else if (kind == "state" && values.size() == 1 && (values[0] == u"applied" || values[0] == u"unfinished"))
        receipt.finished = values[0] == u"applied";
    else if (kind == "complete" && values.size() == 1)
        receipt.complete = values[0] == u"1";
    else if (kind == "date" && values.size() == 1)
        receipt.date = values[0];
    else if (kind == "target" && values.size() == 1)
        receipt.target = values[0];
    else if (kind == "P")
        return one(receipt.placed);
    else if (kind == "R")
        return one(receipt.removed);
    else if (kind == "K")
        return one(receipt.kept);
    else if (kind == "E")
        return one(receipt.errors);
    else if (kind == "C" && values.size() == 2)
        receipt.conflicts.emplace_back(values[0], values[1]);
    else if (size_t count = 0; kind == "T" && values.size() == 2 && ParseCount(fields[1], count))
        receipt.trash.emplace_back(static_cast<int>(count), values[1]);
    else
        return false;
    return true;
}

// Compares the counts with the lines parsed so far, which catches a line lost from the middle as
// well as a cut end. It therefore has to run after all the list lines.
bool EndAgrees(const std::vector<std::string_view>& fields, const ApplyReceipt& receipt)
{
    const size_t counts[] = {receipt.placed.size(), receipt.removed.size(), receipt.conflicts.size(),
                             receipt.kept.size(),   receipt.errors.size(),  receipt.trash.size()};
    if (fields.size() != std::size(counts) + 1)
        return false;
    for (size_t k = 0; k < std::size(counts); ++k) {
        size_t value = 0;
        if (!ParseCount(fields[k + 1], value) || value != counts[k])
            return false;
    }
    return true;
}

// False at the first line that does not belong, or without the end line last.
bool ParseReceipt(std::string_view text, ApplyReceipt& receipt)
{
    bool first = true;
    bool ended = false;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        // A last line without its line end counts as cut short, and nothing may follow the end
        // line.
        if (end == std::string_view::npos || ended)
            return false;
        // The fields are views into the text; remove_prefix moves only the view's start, so they
        // stay valid while the line is parsed.
        const std::vector<std::string_view> fields = SplitManifestLine(text.substr(0, end));
        text.remove_prefix(end + 1);
        if (first) {
            if (fields.size() != 2 || fields[0] != kMagic || fields[1] != std::to_string(kVersion))
                return false;
            first = false;
        } else if (fields[0] == "end") {
            if (!EndAgrees(fields, receipt))
                return false;
            ended = true;
        } else if (!ParseLine(fields, receipt)) {
            return false;
        }
    }
    // Text that runs out before an end line is refused, an empty file included.
    return ended;
}

}  // namespace

// Takes the receipt by value because it fills in the digest; whatever the caller set there is
// replaced.
int WriteReceipt(const CString& transferFolder, ApplyReceipt receipt)
{
    receipt.manifestDigest = DigestHexOf(InFolder(transferFolder, MANIFEST_NAME));
    if (receipt.manifestDigest.empty())
        return GetLastError();
    // Both texts are built before the first file is written. The first failure returns at once, so
    // the file for tools can be new while the text beside it is still missing or old.
    for (const auto& [name, text] : {std::pair{RECEIPT_NAME, EncodeReceipt(receipt)},
                                     std::pair{RECEIPT_TEXT_NAME, ReceiptText(receipt)}}) {
        if (const int error = WriteFileWhole(InFolder(transferFolder, name),
                                             InFolder(transferFolder, TemporaryName(name).Str()), text))
            return error;
    }
    return 0;
}

std::optional<ApplyReceipt> ReadReceipt(const CString& transferFolder, CString& problem)
{
    // Lets the caller tell the two kinds of nullopt apart: problem stays empty for a missing or
    // stale receipt and is set only for one that could not be read.
    problem.Empty();
    const CString file = InFolder(transferFolder, RECEIPT_NAME);
    std::string text;
    if (!PathFileExists(file))
        return std::nullopt;
    ApplyReceipt receipt;
    if (!ReadWhole(file, text) || !ParseReceipt(text, receipt)) {
        problem = file + u" - damaged or cut short: not read";
        return std::nullopt;
    }
    // A folder reused for a second transfer has a new manifest with another digest, so the old
    // receipt drops out here. A manifest that cannot be digested gives the same result, without a
    // problem.
    const std::string manifest = DigestHexOf(InFolder(transferFolder, MANIFEST_NAME));
    if (manifest.empty() || manifest != receipt.manifestDigest)
        return std::nullopt;  // of an earlier transfer in this folder
    return receipt;
}

// A file that is already absent counts as removed. The file for tools goes first, so if the second
// removal fails, ReadReceipt already finds no receipt.
int RemoveReceipt(const CString& transferFolder)
{
    for (const char16_t* name : {RECEIPT_NAME, RECEIPT_TEXT_NAME}) {
        if (!RemoveFile(InFolder(transferFolder, name)) && GetLastError() != ENOENT)
            return GetLastError();
    }
    return 0;
}

// Gives an empty list when the apply finished and left no conflicts, kept entries or errors;
// placed, removed and trashed entries are not mentioned.
std::vector<CString> ReceiptWarnings(const ApplyReceipt& receipt)
{
    std::vector<CString> lines;
    // Conflict paths are relative to the target: a/b on the target /srv/data is shown as
    // /srv/data/a/b.
    const CString at = receipt.target + PATH_SEPARATOR;
    if (!receipt.finished)
        lines.push_back(u"the apply of this transfer on " + receipt.date +
                        u" did not finish (stopped, or with errors): run it again on the target");
    for (const auto& [path, kept] : receipt.conflicts)
        lines.push_back(u"conflict on the target: " + at + path + u" - the target's own version is kept beside it as " +
                        kept + u"; take it into the source, or a cycle that starts from a new snapshot of the target deletes it");
    for (const CString& line : receipt.kept)
        lines.push_back(u"left on the target: " + line);
    for (const CString& line : receipt.errors)
        lines.push_back(u"the apply could not: " + line);
    return lines;
}
